#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace doorweft {
namespace {

TEST(NumberText, Integers) {
  EXPECT_EQ(number_text(std::int16_t{6}).str(), " 6");
  EXPECT_EQ(number_text(std::int16_t{0}).str(), " 0");
  EXPECT_EQ(number_text(std::int16_t{-1}).str(), "-1");
  EXPECT_EQ(number_text(std::int16_t{10000}).str(), " 10000");
  EXPECT_EQ(number_text(std::int16_t{-32768}).str(), "-32768");
  EXPECT_EQ(number_text(std::int32_t{350}).str(), " 350");
  EXPECT_EQ(number_text(std::int32_t{2147483647}).str(), " 2147483647");
  EXPECT_EQ(number_text(std::int32_t{-2147483647 - 1}).str(), "-2147483648");
}

TEST(NumberText, Binary32) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {7560.0f, " 7560"},
      {30.0f, " 30"},
      {740.4f, " 740.4"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {0.06f, " .06"},
      {1e-7f, " .0000001"},
      {1e-8f, " 1E-08"},
      {1e-10f, " 1E-10"},  // two digits of power: no padding
      {1e10f, " 1E+10"},
      {1.5e-7f, " 1.5E-07"},
      {1.234567e-7f, " 1.234567E-07"},
      {0.1234567f, " .1234567"},
      {1234.567f, " 1234.567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345675.0f, " 1.234568E+07"},
      {99999992.0f, " 9.999999E+07"},
      {99999999.0f, " 1E+08"},  // the binary32 is 1E+08 itself
      {9999999.5f, " 1E+07"},   // seven nines carry to a single 1
      {-300.0f, "-300"},
      {1000.0f, " 1000"},
      {1.0f, " 1"},
      {6e-39f, " 6E-39"},
      {1.0e37f, " 1E+37"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {-std::numeric_limits<float>::max(), "-3.402823E+38"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {std::numeric_limits<float>::infinity(), " INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value).str(), c.text) << c.value;
}

// A decimal D * 10^e with D free of trailing zeros.
struct Decimal {
  std::uint64_t digits;
  int power;
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

Decimal without_trailing_zeros(Decimal d) {
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.power;
  }
  return d;
}

// The exact value of a positive binary32, rounded half up to 7 significant
// digits, by decimal long multiplication: m * 2^q is m * 5^-q * 10^q when q < 0.
Decimal exact_rounded(float value) {
  const auto pattern = std::bit_cast<std::uint32_t>(value);
  const auto field = static_cast<int>(pattern >> 23);
  std::uint32_t m = pattern & 0x7FFFFF;
  int q = -149;
  if (field != 0) {
    m |= 0x800000;
    q = field - 150;
  }
  std::vector<int> digits;  // least significant first
  for (; m != 0; m /= 10) digits.push_back(static_cast<int>(m % 10));
  const auto times = [&digits](int factor) {
    int carry = 0;
    for (int& d : digits) {
      const int v = d * factor + carry;
      d = v % 10;
      carry = v / 10;
    }
    for (; carry != 0; carry /= 10) digits.push_back(carry % 10);
  };
  int power = 0;
  for (int i = 0; i < (q < 0 ? -q : q); ++i) times(q < 0 ? 5 : 2);
  if (q < 0) power = q;
  const auto length = static_cast<int>(digits.size());
  const int kept = length < 7 ? length : 7;
  Decimal d{0, power + length - kept};
  for (int i = length - 1; i >= length - kept; --i) {
    d.digits = d.digits * 10 + static_cast<std::uint64_t>(digits[static_cast<std::size_t>(i)]);
  }
  if (length > kept && digits[static_cast<std::size_t>(length - kept - 1)] >= 5) ++d.digits;
  return without_trailing_zeros(d);
}

// Reads a number text back as D * 10^e, whichever layout it has.
Decimal read_back(const std::string& text) {
  std::string body = text.substr(1);
  int power = 0;
  if (const auto e = body.find('E'); e != std::string::npos) {
    power = std::stoi(body.substr(e + 1));
    body.resize(e);
  }
  if (const auto point = body.find('.'); point != std::string::npos) {
    power -= static_cast<int>(body.size() - point - 1);
    body.erase(point, 1);
  }
  return without_trailing_zeros({std::stoull(body), power});
}

TEST(NumberText, SevenDigitsOfTheExactValue) {
  const auto low = std::bit_cast<std::uint32_t>(1.0f / 64);
  const auto high = std::bit_cast<std::uint32_t>(1e16f);
  std::mt19937 rng(1864);
  std::uniform_int_distribution<std::uint32_t> pattern(low, high);
  for (int i = 0; i < 100000; ++i) {
    const float value = std::bit_cast<float>(pattern(rng));
    const std::string text = number_text(value).str();
    ASSERT_EQ(read_back(text), exact_rounded(value)) << text << " for " << value;
    ASSERT_EQ(text[0], ' ');
  }
}

// Every binary order and every top eight bits of the mantissa, at both ends of
// the mantissas they share, subnormals included: the text reads back to the
// value to within half a unit of its seventh digit.
TEST(NumberText, EveryBinaryOrderReadsBack) {
  for (std::uint32_t field = 0; field < 255; ++field) {
    for (std::uint32_t top = 0; top < 128; ++top) {
      for (const std::uint32_t low : {0u, 0xFFFFu}) {
        const std::uint32_t pattern = field << 23 | top << 16 | low;
        if (pattern == 0) continue;
        const float value = std::bit_cast<float>(pattern);
        const std::string text = number_text(value).str();
        const double back = std::strtod(text.c_str() + 1, nullptr);
        ASSERT_LE(std::fabs(back - static_cast<double>(value)), static_cast<double>(value) * 5.000001e-7)
            << text << " for the pattern " << pattern;
      }
    }
  }
}

}  // namespace
}  // namespace doorweft
