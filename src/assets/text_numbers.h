// Number conversion for the text readers, with the results of the C library's atof and atoi on one
// token: atof reads the longest decimal prefix into a double (the caller rounds it to float) and a
// token that starts with no number gives 0; atoi skips leading white space and reads an optional sign
// and digits.
#pragma once

#include <cstdint>
#include <string_view>

// The double that atof gives for the token (the token ends where the view ends).
double token_to_double(std::string_view token);

// atoi of the token, except that a value beyond the 32-bit range saturates at the nearer limit
// instead of wrapping, so that an out-of-range index can never wrap into a valid one.
inline int32_t token_to_int(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t value = 0;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
