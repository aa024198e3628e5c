// atof-compatible conversion: plain decimal tokens go through std::from_chars, which rounds
// correctly exactly as strtod does; everything else (hexadecimal, inf, nan, leading white space,
// values beyond the double range) goes through strtod itself.
#include "assets/text_numbers.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

double strtod_of(std::string_view token) {
  char small[64];
  if (token.size() < sizeof small) {
    std::memcpy(small, token.data(), token.size());
    small[token.size()] = '\0';
    return std::strtod(small, nullptr);
  }
  const std::string copy(token);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

double token_to_double(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  const char* number = p;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  // from_chars takes no '+' and no hexadecimal form; both are left to strtod.
  const bool plain = p < end && (is_digit(*p) ? !(*p == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X'))
                                              : (*p == '.' && p + 1 < end && is_digit(p[1])));
  // Standard libraries without floating-point from_chars (emscripten's libc++) take strtod for all.
#if defined(__cpp_lib_to_chars)
  if (plain) {
    if (*number == '+') ++number;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(number, end, value);
    if (result.ec == std::errc()) return value;
  }
#else
  (void)plain;
  (void)number;
#endif
  return strtod_of(token);
}
