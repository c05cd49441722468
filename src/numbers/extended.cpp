#include "numbers/extended.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "failure/error_code.h"
#include "numbers/uint128.h"

namespace doorweft {
namespace {

// Drops the low `shift` bits of `wide` (1 <= shift <= 127), rounding to
// nearest, ties to even.
Uint128 round_off(const Uint128& wide, int shift) {
  const Uint128 kept = wide >> shift;
  const Uint128 dropped = wide & ((Uint128{1} << shift) - 1);
  const Uint128 half = Uint128{1} << (shift - 1);
  if (dropped > half || (dropped == half && (kept.low() & 1) != 0)) return kept + 1;
  return kept;
}

// The normal value significand * 2^exponent, exact.
Extended normalized(bool negative, std::uint64_t significand, int exponent) {
  if (significand == 0) return Extended::from_parts(negative, 0, 0);
  const int lead = std::countl_zero(significand);
  return Extended::from_parts(negative, exponent - lead + 63 + Extended::bias, significand << lead);
}

struct BinaryFormat {
  int precision;      // significand bits, the hidden one included
  int exponent_bits;
  int sign_bit;
};

constexpr BinaryFormat binary64{53, 11, 63};
constexpr BinaryFormat binary32{24, 8, 31};

// The bit pattern of x rounded to the format. Raises Overflow when it rounds to
// infinity, so only finite patterns come out.
std::uint64_t rounded_bits(const Extended& x, BinaryFormat format) {
  if (x.is_zero()) return x.negative() ? std::uint64_t{1} << format.sign_bit : 0;
  const int format_bias = (1 << (format.exponent_bits - 1)) - 1;
  const int min_exponent = 1 - format_bias;
  const int exponent = x.biased_exponent() - Extended::bias;
  if (exponent > format_bias) raise(ErrorCode::Overflow);

  std::uint64_t bits = 0;
  const int shift = 64 - format.precision + std::max(0, min_exponent - exponent);
  // Past 64 bits the value is below half the smallest subnormal.
  if (shift <= 64) {
    const std::uint64_t kept = round_off(x.mantissa(), shift).low();
    if (exponent >= min_exponent) {
      // The hidden bit of kept adds the last 1 to the exponent field, and a
      // rounding carry to 2^precision moves it up by one more, as it should.
      bits = (static_cast<std::uint64_t>(exponent + format_bias - 1) << (format.precision - 1)) + kept;
    } else {
      // Subnormal; a carry to 2^(precision-1) is exactly the smallest normal.
      bits = kept;
    }
  }
  const std::uint64_t infinity = static_cast<std::uint64_t>((1 << format.exponent_bits) - 1)
                                 << (format.precision - 1);
  if (bits >= infinity) raise(ErrorCode::Overflow);
  if (x.negative()) bits |= std::uint64_t{1} << format.sign_bit;
  return bits;
}

}  // namespace

Extended Extended::from_int(std::int64_t value) {
  const bool negative = value < 0;
  // Two's complement negation in unsigned arithmetic covers INT64_MIN.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  return normalized(negative, magnitude, 0);
}

Extended Extended::from_double(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) raise(ErrorCode::Overflow);
  if (field == 0) return normalized(negative, fraction, -1074);
  return normalized(negative, fraction | (std::uint64_t{1} << 52), field - 1075);
}

Extended operator*(const Extended& a, const Extended& b) {
  const bool negative = a.negative() != b.negative();
  if (a.is_zero() || b.is_zero()) return Extended::from_parts(negative, 0, 0);
  const Uint128 product = Uint128::product(a.mantissa(), b.mantissa());  // in [2^126, 2^128)
  int exponent = (a.biased_exponent() - Extended::bias) + (b.biased_exponent() - Extended::bias);
  int shift = 63;
  if ((product.high() >> 63) != 0) {
    shift = 64;
    ++exponent;
  }
  Uint128 kept = round_off(product, shift);
  if (kept.high() != 0) {  // rounded up to 2^64
    kept = kept >> 1;
    ++exponent;
  }
  const int biased = exponent + Extended::bias;
  if (biased > Extended::max_biased_exponent) raise(ErrorCode::Overflow);
  if (biased < 1) return Extended::from_parts(negative, 0, 0);
  return Extended::from_parts(negative, biased, kept.low());
}

std::weak_ordering operator<=>(const Extended& a, const Extended& b) {
  if (a.is_zero() && b.is_zero()) return std::weak_ordering::equivalent;
  if (a.negative() != b.negative() || a.is_zero() || b.is_zero()) {
    // Different signs, or one zero: the sign of a nonzero side decides.
    const int a_sign = a.is_zero() ? 0 : (a.negative() ? -1 : 1);
    const int b_sign = b.is_zero() ? 0 : (b.negative() ? -1 : 1);
    return a_sign <=> b_sign;
  }
  const std::weak_ordering magnitude_order = a.biased_exponent() != b.biased_exponent()
                                                 ? a.biased_exponent() <=> b.biased_exponent()
                                                 : a.mantissa() <=> b.mantissa();
  return a.negative() ? 0 <=> magnitude_order : magnitude_order;
}

double round_to_binary64(const Extended& x) { return std::bit_cast<double>(rounded_bits(x, binary64)); }

float narrow_to_binary32(const Extended& x) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(rounded_bits(x, binary32)));
}

}  // namespace doorweft
