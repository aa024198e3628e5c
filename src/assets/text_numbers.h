// Number conversion for the text readers, with the results of the C library's atof and atoi on one
// token: atof reads the longest decimal prefix into a double (the caller rounds it to float) and a
// token that starts with no number gives 0; atoi skips leading white space and reads an optional sign
// and digits.
// deliberate: what atof and atoi made of the show's files is what the show draws; a token such as
// "1.5x" reads as 1.5, not as an error.
#pragma once

#include <cstdint>
#include <string_view>

// The double that atof gives for the token (the token ends where the view ends).
double token_to_double(std::string_view token);

// atoi of the text from *p, except that a value beyond the 32-bit range saturates at the nearer
// limit instead of wrapping, so that an out-of-range index can never wrap into a valid one. Moves *p
// past what it read.
inline int32_t read_int_prefix(const char** p, const char* end) {
  const char* q = *p;
  while (q < end && (*q == ' ' || (*q >= '\t' && *q <= '\r'))) ++q;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  int64_t value = 0;
  while (q < end && static_cast<unsigned char>(*q - '0') < 10) {
    if (value <= INT32_MAX) value = value * 10 + (*q - '0');
    ++q;
  }
  *p = q;
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}
