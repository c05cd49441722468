#include "numbers/power_of_ten.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "failure/error_code.h"
#include "support/raised.h"

namespace doorweft {
namespace {

using testing::raised;

// Just enough unsigned big-integer arithmetic to check a rounding exactly.
class BigNat {
 public:
  explicit BigNat(std::uint64_t value) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }
  static BigNat power_of_ten(int n) {
    BigNat x(1);
    for (int i = 0; i < n; ++i) x.multiply(10);
    return x;
  }
  static BigNat power_of_two(int n) { return BigNat(1).shifted_left(n); }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t t = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  BigNat times(std::uint64_t factor) const {
    BigNat low = *this;
    BigNat high = *this;
    low.multiply(static_cast<std::uint32_t>(factor));
    high.multiply(static_cast<std::uint32_t>(factor >> 32));
    return low.plus(high.shifted_left(32));
  }
  BigNat shifted_left(int bits) const {
    BigNat x = *this;
    for (int i = 0; i < bits; ++i) x = x.plus(x);
    return x;
  }
  BigNat plus(const BigNat& other) const {
    BigNat sum(0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < std::max(limbs_.size(), other.limbs_.size()); ++i) {
      carry += std::uint64_t{limb(i)} + other.limb(i);
      sum.limbs_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
    if (carry != 0) sum.limbs_.push_back(static_cast<std::uint32_t>(carry));
    return sum;
  }
  // |this - other|
  BigNat distance(const BigNat& other) const {
    const BigNat& big = *this < other ? other : *this;
    const BigNat& small = *this < other ? *this : other;
    BigNat difference(0);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < big.limbs_.size(); ++i) {
      std::int64_t t = std::int64_t{big.limb(i)} - small.limb(i) - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      difference.limbs_.push_back(static_cast<std::uint32_t>(t));
    }
    difference.trim();
    return difference;
  }
  friend bool operator<(const BigNat& a, const BigNat& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i];
    }
    return false;
  }

 private:
  std::uint32_t limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// 10^n = m * 2^s with |10^n - m * 2^s| below half of 2^s, or for negative n
// 10^n = m * 2^-t with |m * 10^-n - 2^t| below half of 10^-n; no power of
// ten lies on a tie.
TEST(PowerOfTen, EveryEntryIsTheNearest) {
  // 1 to 7, 8 to 56 by eights, 64 to 320 by 64s: what scaling by any |k| up
  // to 383 multiplies by.
  for (const int magnitude : {1, 2, 3, 4, 5, 6, 7, 8, 16, 24, 32, 40, 48, 56, 64, 128, 192, 256, 320}) {
    for (const int n : {magnitude, -magnitude}) {
      const Extended entry = power_of_ten_entry(n);
      ASSERT_FALSE(entry.negative()) << n;
      ASSERT_NE(entry.mantissa() >> 63, 0u) << n;
      const int s = entry.biased_exponent() - Extended::bias - 63;
      const BigNat m(entry.mantissa());
      if (n > 0 && s <= 0) {
        const BigNat error = BigNat::power_of_ten(n).shifted_left(-s).distance(m);
        EXPECT_FALSE(BigNat(0) < error) << "10^" << n << " is exact";
        EXPECT_LE(n, 27);
      } else if (n > 0) {
        const BigNat error = BigNat::power_of_ten(n).distance(m.shifted_left(s));
        EXPECT_TRUE(error.plus(error) < BigNat::power_of_two(s)) << "10^" << n;
      } else {
        const BigNat error = BigNat::power_of_ten(-n).times(entry.mantissa()).distance(BigNat::power_of_two(-s));
        EXPECT_TRUE(error.plus(error) < BigNat::power_of_ten(-n)) << "10^" << n;
      }
    }
  }
  // 10^0 is no entry: a scaling skips zero digits.
  for (const int n : {9, 0}) EXPECT_EQ(raised([n] { power_of_ten_entry(n); }), ErrorCode::InternalFailure) << n;
}

// Expected parts from exact rational arithmetic with a rounding after each
// table product, in the order d0, d1, d2.
TEST(PowerOfTen, ScalesOneRoundingPerTableProduct) {
  const struct {
    std::uint64_t m;
    int k;
    int biased_exponent;
    std::uint64_t mantissa;
  } cases[] = {
      {112770557403564442, -17, 16383, 0x9058A7FFFFFFFBFE},
      {123456789012345678, -346, 15290, 0xA7B0F0D6DEBD4285},
      {999999999999999999, 314, 17485, 0xEB96BF6EBADF77C9},
      // The same three products taken in another order end elsewhere.
      {123456789012345678, 100, 16771, 0xFAA9320CBA38281C},
      {314159265358979323, -200, 15776, 0xD5955081B0BD8543},
      {100000000000000001, -1, 16436, 0x8E1BC9BF04000067},
  };
  for (const auto& c : cases) {
    const Extended scaled = scale_by_power_of_ten(Extended::from_int(static_cast<std::int64_t>(c.m)), c.k);
    EXPECT_EQ(scaled.biased_exponent(), c.biased_exponent) << c.m << "e" << c.k;
    EXPECT_EQ(scaled.mantissa(), c.mantissa) << c.m << "e" << c.k;
  }
  const Extended x = Extended::from_int(-12345);
  EXPECT_EQ(scale_by_power_of_ten(x, 0), x);
}

}  // namespace
}  // namespace doorweft
