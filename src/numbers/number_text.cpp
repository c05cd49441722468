#include "numbers/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "failure/error_code.h"
#include "numbers/extended.h"
#include "numbers/power_of_ten.h"
#include "numbers/uint128.h"

namespace doorweft {
namespace {

constexpr int shown_digits = 7;
// The digits shown and the one that rounds them: no later digit is looked at.
constexpr int expansion_length = shown_digits + 1;
constexpr int fraction_bits = 72;
// The expansion is nudged up by 922 units of 2^-64 to make up for the rounding
// of the table products, which could otherwise turn 0.5 into 0.4999...
// That rounding is under 5 units: y < 1 comes from at most two table entries
// (|E0| <= 45 has two octal digits) and perhaps the 10^-1 step, each entry
// off by at most 0.77 units of its size and each product rounded by at most
// 1, 4.52 at worst. 922 is 2^64 / (2 * 10^16) rounded down, half a unit of
// the sixteenth digit: far more than the rounding, yet too little to carry a
// value past the next half unit of the seventh digit. From 2^-19 up to 2^63,
// x / 10^E is a multiple of 2^-a 5^-b that lies on such a half or at least
// 1717 units below the next one, more than the 922 + 5 added.
constexpr std::uint64_t expansion_bias = 922;

// The digits d1 d2 ... of 0.d1d2... * 10^power.
struct Digits {
  std::array<int, expansion_length> digit{};
  int power = 0;
};

std::int64_t floor_divide(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The decimal exponent E with x in [10^(E-1), 10^E), that is floor(log10 x)
// + 1, or one less, which the caller corrects. With x = m * 2^(b - 16383),
// m in [1, 2), it is worked in units of 2^-16 from the biased exponent b and
// the top eight mantissa bits t (m is about t / 128):
//   19728 b + 77 (b / 256)   b * log10(2), as 19728.30 * b against the true
//                            19728.3018 * b (19728 = floor(2^16 log10 2));
//   154 t                    log10(t / 128) + 0.3008: the chord of log10
//                            between t = 128 and t = 256, which lies under it;
//   323162868                (16383 log10(2) + 0.3008 - 1) * 2^16 = 323162944,
//                            less a margin of 76 units.
// Each term errs low and t is cut, not rounded, so the estimate is never too
// high.
int estimated_power(const Extended& x) {
  const std::int64_t biased_exponent = x.biased_exponent();
  const auto top_bits = static_cast<std::int64_t>(x.mantissa() >> 56);
  return static_cast<int>(floor_divide(
      19728 * biased_exponent + 77 * (biased_exponent / 256) + 154 * top_bits - 323162868, 65536));
}

// The leading digits of a positive finite magnitude.
Digits expansion(float magnitude) {
  const Extended x = Extended::from_double(static_cast<double>(magnitude));
  Digits result;
  const int estimate = estimated_power(x);
  Extended y = scale_by_power_of_ten(x, -estimate);
  result.power = estimate;
  const Extended nearly_one = Extended::from_parts(false, Extended::bias - 1, ~std::uint64_t{0} - expansion_bias + 1);
  if (y >= nearly_one) {
    y = y * power_of_ten_entry(-1);
    ++result.power;
  }
  // y is now in [0.1, 1), give or take the rounding of the scaling: the last
  // bit of its mantissa weighs 2^-67 to 2^-64, so y * 2^72 is the mantissa
  // shifted left by 5 to 8 bits.
  const int shift = y.biased_exponent() - Extended::bias + fraction_bits - 63;
  if (shift < 0 || shift > 8) raise(ErrorCode::InternalFailure);
  const Uint128 mask = (Uint128{1} << fraction_bits) - 1;
  Uint128 f = (Uint128{y.mantissa()} << shift) + (Uint128{expansion_bias} << 8);
  for (int i = 0; i < expansion_length; ++i) {
    f = f * 10;
    result.digit[static_cast<std::size_t>(i)] = static_cast<int>((f >> fraction_bits).low());
    f = f & mask;
  }
  if (result.digit[0] == 0) raise(ErrorCode::InternalFailure);
  return result;
}

// The digits D, at most seven, and the power of ten of the last of them.
struct Shown {
  std::string digits;
  int last_power = 0;
};

Shown rounded_to_seven(const Digits& expanded) {
  std::array<int, shown_digits> d{};
  for (int i = 0; i < shown_digits; ++i) d[static_cast<std::size_t>(i)] = expanded.digit[static_cast<std::size_t>(i)];
  Shown shown;
  shown.last_power = expanded.power - shown_digits;
  const int eighth = expanded.digit[shown_digits];
  if (eighth >= 5) {
    int i = shown_digits - 1;
    while (i >= 0 && d[static_cast<std::size_t>(i)] == 9) d[static_cast<std::size_t>(i--)] = 0;
    if (i >= 0) {
      ++d[static_cast<std::size_t>(i)];
    } else {
      // All nines: a single 1 one decade above the first nine.
      shown.digits = "1";
      shown.last_power = expanded.power;
      return shown;
    }
  }
  int n = shown_digits;
  while (n > 1 && d[static_cast<std::size_t>(n - 1)] == 0) {
    --n;
    ++shown.last_power;
  }
  for (int i = 0; i < n; ++i) shown.digits.push_back(static_cast<char>('0' + d[static_cast<std::size_t>(i)]));
  return shown;
}

std::string decimal_digits(std::uint32_t value) {
  std::array<char, 10> digits{};  // 2^32 - 1 has ten
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

std::string scientific(const Shown& shown) {
  const auto n = static_cast<int>(shown.digits.size());
  std::string text(1, shown.digits[0]);
  if (n > 1) text.append(".").append(shown.digits, 1);
  const int power = shown.last_power + n - 1;
  text.append(power < 0 ? "E-" : "E+");
  const int magnitude = power < 0 ? -power : power;
  if (magnitude < 10) text.push_back('0');
  text.append(decimal_digits(static_cast<std::uint32_t>(magnitude)));
  return text;
}

std::string positional(const Shown& shown) {
  const auto n = static_cast<int>(shown.digits.size());
  const int whole_digits = n + shown.last_power;
  std::string text;
  if (whole_digits <= 0) {
    text.push_back('.');
    text.append(static_cast<std::size_t>(-whole_digits), '0');
    text.append(shown.digits);
  } else if (shown.last_power >= 0) {
    text.append(shown.digits);
    text.append(static_cast<std::size_t>(shown.last_power), '0');
  } else {
    text.append(shown.digits);
    text.insert(static_cast<std::size_t>(whole_digits), 1, '.');
  }
  return text;
}

std::string layout(const Shown& shown) {
  const auto n = static_cast<int>(shown.digits.size());
  const int e = shown.last_power;
  if (e > shown_digits || e < -shown_digits || n + e > shown_digits) return scientific(shown);
  return positional(shown);
}

}  // namespace

ByteString number_text(std::int16_t value) { return number_text(static_cast<std::int32_t>(value)); }

ByteString number_text(std::int32_t value) {
  const auto magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::string text(1, value < 0 ? '-' : ' ');
  text.append(decimal_digits(magnitude));
  return ByteString(text);
}

ByteString number_text(float value) {
  if (value == 0) return ByteString(" 0");
  std::string text(1, std::signbit(value) ? '-' : ' ');
  if (std::isnan(value)) {
    text.append("NAN");
  } else if (std::isinf(value)) {
    text.append("INF");
  } else {
    text.append(layout(rounded_to_seven(expansion(std::fabs(value)))));
  }
  return ByteString(text);
}

}  // namespace doorweft
