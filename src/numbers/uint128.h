// Uint128: an unsigned 128-bit integer kept as two 64-bit halves, for the
// mantissa products and digit expansions of the number conversions. Our own
// type rather than a compiler's 128-bit integer, which 32-bit targets lack;
// everything is worked in 32- and 64-bit parts, so every target gives the
// same bits. Arithmetic is modulo 2^128, as for the built-in unsigned types.
#ifndef DOORWEFT_NUMBERS_UINT128_H_
#define DOORWEFT_NUMBERS_UINT128_H_

#include <compare>
#include <cstdint>

namespace doorweft {

class Uint128 {
 public:
  constexpr Uint128() = default;
  // Widening, so implicit as for the built-in types.
  constexpr Uint128(std::uint64_t low) : low_(low) {}
  static constexpr Uint128 from_halves(std::uint64_t high, std::uint64_t low) {
    Uint128 x;
    x.high_ = high;
    x.low_ = low;
    return x;
  }

  // The full product a * b.
  static constexpr Uint128 product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t half_mask = 0xFFFFFFFFu;
    const std::uint64_t a0 = a & half_mask, a1 = a >> 32;
    const std::uint64_t b0 = b & half_mask, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // At most 3 * (2^32 - 1): no carry is lost.
    const std::uint64_t middle = (p00 >> 32) + (p01 & half_mask) + (p10 & half_mask);
    return from_halves(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & half_mask));
  }

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }

  friend constexpr Uint128 operator+(const Uint128& a, const Uint128& b) {
    const std::uint64_t low = a.low_ + b.low_;
    return from_halves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
  }
  friend constexpr Uint128 operator-(const Uint128& a, const Uint128& b) {
    return from_halves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
  }
  friend constexpr Uint128 operator*(const Uint128& a, std::uint64_t m) {
    const Uint128 low_part = product(a.low_, m);
    return from_halves(low_part.high_ + a.high_ * m, low_part.low_);
  }
  friend constexpr Uint128 operator&(const Uint128& a, const Uint128& b) {
    return from_halves(a.high_ & b.high_, a.low_ & b.low_);
  }
  // 0 <= shift <= 127.
  friend constexpr Uint128 operator<<(const Uint128& a, int shift) {
    if (shift == 0) return a;
    if (shift >= 64) return from_halves(a.low_ << (shift - 64), 0);
    return from_halves((a.high_ << shift) | (a.low_ >> (64 - shift)), a.low_ << shift);
  }
  friend constexpr Uint128 operator>>(const Uint128& a, int shift) {
    if (shift == 0) return a;
    if (shift >= 64) return from_halves(0, a.high_ >> (shift - 64));
    return from_halves(a.high_ >> shift, (a.low_ >> shift) | (a.high_ << (64 - shift)));
  }

  friend constexpr std::strong_ordering operator<=>(const Uint128& a, const Uint128& b) {
    return a.high_ != b.high_ ? a.high_ <=> b.high_ : a.low_ <=> b.low_;
  }
  friend constexpr bool operator==(const Uint128& a, const Uint128& b) = default;

 private:
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

}  // namespace doorweft

#endif  // DOORWEFT_NUMBERS_UINT128_H_
