// Number conversion of the text readers against the C library: every token must give the bits that
// atof gives (and the value atoi gives, where that fits in 32 bits).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "assets/text_numbers.h"

namespace {

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

void expect_like_atof(const std::string& token) {
  // atof(s) is strtod(s, NULL); on Windows that is mingw's C99 strtod, as msvcrt's own atof predates C99
  // (no hexadecimal, infinity or NaN).
  const double expected = std::strtod(token.c_str(), nullptr);
  const double actual = token_to_double(token);
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << "token \"" << token << "\"";
  } else {
    EXPECT_EQ(bits_of(actual), bits_of(expected))
        << "token \"" << token << "\" gives " << actual << ", atof " << expected;
  }
}

}  // namespace

TEST(TextNumbers, TokensConvertAsAtofDoes) {
  const char* const tokens[] = {
      "0",
      "-0",
      "+0",
      "1",
      "-1",
      "+1.5",
      "1.",
      ".5",
      "-.5",
      "+.5",
      ".",
      "-.",
      "+-1",
      "-+1",
      "--1",
      "1e5",
      "1E5",
      "1e",
      "1e+",
      "1e-",
      "1.5e-3x",
      "3e2",
      "0.1",
      "0.25",
      "12.345678",
      "-88.000000",
      "7.25xyz",
      "1,5",
      "abc",
      "",
      "\r",
      "1.5\r",
      "6\r",
      "\t5",
      "\v-2",
      "0x10",
      "0X1p3",
      "-0x1.8p1",
      "00x1",
      "0x",
      "inf",
      "-inf",
      "Infinity",
      "nan",
      "-nan",
      "NaN(123)",
      "1e400",
      "-1e400",
      "1e-400",
      "1e-320",
      "4.9e-324",
      "2.4e-324",
      "2.2250738585072011e-308",
      "2.2250738585072012e-308",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "9007199254740993",
      "9007199254740992.5",
      "123456789012345678901234567890",
      "0.000000000000000000000001",
      "1.00000005960464477539062501",
      "3.4028235677973366e38",
      "3.4028236e38",
      "0.10000000000000000555111512312578270211815834045410156250000000000000000000001",
      // Around the limits of exact fast conversion: 15 significant digits and powers of ten up to 22.
      "123456789012345",
      "1234567890123456",
      "0.123456789012345",
      "000000000000000000001.5",
      "1e22",
      "1e23",
      "123456789012345e-22",
      "123456789012345e-23",
      "0.000000000000000000001234",
      "9.99999999999999e22",
      "-0.0",
      "0e999999",
      "5e-0",
      "1.e3",
      "7.e",
      "2.5E+01",
      "0.3",
      "0.7",
      "2.675",
      "1.0000000000000002",
  };
  for (const char* token : tokens) expect_like_atof(token);
  // A very long mantissa.
  expect_like_atof("0." + std::string(700, '3') + "e1");
  expect_like_atof(std::string(400, '9') + ".5");
}

TEST(TextNumbers, RandomTokensConvertAsAtofDoes) {
  // Random mixtures of the characters that make numbers, plus a few that end them.
  const char alphabet[] = "0123456789012345678901234567890123456789..eE+-xXpn\r\t/";
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> length(1, 24);
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
  for (int i = 0; i < 200000; ++i) {
    std::string token;
    const int n = length(random);
    for (int k = 0; k < n; ++k) token += alphabet[pick(random)];
    expect_like_atof(token);
    if (HasFailure()) break;
  }
  // Plain decimals of every size, where a fast path could round differently.
  std::uniform_int_distribution<int> digit(0, 9), exponent(-330, 310);
  for (int i = 0; i < 100000; ++i) {
    std::string token = (i % 2 ? "-" : "");
    const int n = length(random);
    for (int k = 0; k < n; ++k) token += static_cast<char>('0' + digit(random));
    token.insert(token.size() - static_cast<size_t>(digit(random)) % token.size(), ".");
    if (i % 3 == 0) token += "e" + std::to_string(exponent(random));
    expect_like_atof(token);
    if (HasFailure()) break;
  }
}

TEST(TextNumbers, IndicesReadAsAtoiReadsThem) {
  struct Case {
    const char* text;
    int32_t value;
    size_t consumed;
  };
  const Case cases[] = {
      {"12", 12, 2},
      {"12/3", 12, 2},
      {"/3", 0, 0},
      {"", 0, 0},
      {"-7", -7, 2},
      {"+7", 7, 2},
      {"+-7", 0, 1},
      {"\t\r9", 9, 3},
      {"1a2", 1, 1},
      {"2147483647", 2147483647, 10},
      {"-2147483648", INT32_MIN, 11},
      // Beyond 32 bits the value saturates instead of wrapping as atoi would.
      {"2147483648", INT32_MAX, 10},
      {"4294967297", INT32_MAX, 10},
      {"-99999999999999999999999", INT32_MIN, 24},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(read_int_prefix(&p, c.text + std::strlen(c.text)), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed) << c.text;
    if (c.value > INT32_MIN && c.value < INT32_MAX) {
      EXPECT_EQ(c.value, std::atoi(c.text)) << c.text;
    }
  }
}
