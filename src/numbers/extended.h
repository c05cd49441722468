// Extended: the 64-bit-mantissa floating-point format (sign, 15-bit biased
// exponent, 64-bit mantissa with an explicit top bit) in which every number
// conversion is worked. It is our own integer-only type rather than
// `long double` so that every result is the same bit for bit on every machine.
#ifndef DOORWEFT_NUMBERS_EXTENDED_H_
#define DOORWEFT_NUMBERS_EXTENDED_H_

#include <compare>
#include <cstdint>

namespace doorweft {

class Extended {
 public:
  static constexpr int bias = 16383;
  static constexpr int max_biased_exponent = 32766;

  // +0.
  constexpr Extended() = default;

  // The value mantissa * 2^(biased_exponent - bias - 63). A normal value has
  // the top mantissa bit set and a biased exponent from 1 to 32766; zero has
  // both fields 0. Nothing is checked: the caller gives a well-formed value.
  static constexpr Extended from_parts(bool negative, int biased_exponent, std::uint64_t mantissa) {
    Extended x;
    x.negative_ = negative;
    x.biased_exponent_ = biased_exponent;
    x.mantissa_ = mantissa;
    return x;
  }

  // Both exact: every int64 and every finite binary64 fits. A non-finite
  // binary64 raises Overflow, since it stands for an overflow that happened earlier.
  static Extended from_int(std::int64_t value);
  static Extended from_double(double value);

  constexpr bool negative() const { return negative_; }
  constexpr int biased_exponent() const { return biased_exponent_; }
  constexpr std::uint64_t mantissa() const { return mantissa_; }
  constexpr bool is_zero() const { return mantissa_ == 0; }

  // Rounded to a 64-bit mantissa, to nearest, ties to even. A product past the
  // exponent range raises Overflow; one below 2^-16382 becomes zero (our operands
  // stay thousands of binary orders away from either end).
  friend Extended operator*(const Extended& a, const Extended& b);

  // Compares values: +0 and -0 are equal.
  friend std::weak_ordering operator<=>(const Extended& a, const Extended& b);
  friend bool operator==(const Extended& a, const Extended& b) {
    return (a <=> b) == std::weak_ordering::equivalent;
  }

 private:
  bool negative_ = false;
  int biased_exponent_ = 0;
  std::uint64_t mantissa_ = 0;
};

// Rounded to nearest, ties to even, with subnormals. A magnitude of
// 2^1024 - 2^970 or more raises Overflow.
double round_to_binary64(const Extended& x);
// Rounded to nearest, ties to even, with subnormals. A magnitude of
// 2^128 - 2^103 or more raises Overflow.
float narrow_to_binary32(const Extended& x);

}  // namespace doorweft

#endif  // DOORWEFT_NUMBERS_EXTENDED_H_
