/*
 * Checks the halves of Uint128 results against listed values, chosen mostly where a carry, a
 * borrow or a shift crosses from one half to the other. Products are also tested on random
 * operands, where the low half is compared with built-in multiplication and the high half through
 * remainders. No wider integer type is needed for either, so the tests run on the same targets as
 * the class.
 */
#include "numbers/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace doorweft {
namespace {

constexpr std::uint64_t all_ones = ~std::uint64_t{0};

// The text names the operation in a failure, since several checks share one table row.
void expect_halves(const Uint128& x, std::uint64_t high, std::uint64_t low, const char* what) {
  EXPECT_EQ(x.high(), high) << what;
  EXPECT_EQ(x.low(), low) << what;
}

// The expected halves can be worked by hand: all_ones squared is 2^128 - 2^65 + 1, so the high
// half is 2^64 - 2 and the low half 1.
TEST(Uint128, Products) {
  const struct {
    std::uint64_t a, b, high, low;
  } cases[] = {
      {0, all_ones, 0, 0},
      {1, all_ones, 0, all_ones},
      {all_ones, all_ones, 0xFFFFFFFFFFFFFFFE, 1},
      {std::uint64_t{1} << 63, 2, 1, 0},
      {std::uint64_t{1} << 63, std::uint64_t{1} << 63, std::uint64_t{1} << 62, 0},
      // Each partial product carries into the middle word.
      {0xFFFFFFFF, 0xFFFFFFFF00000000, 0xFFFFFFFE, 0x0000000100000000},
      {0xFFFFFFFF00000001, 0xFFFFFFFF00000001, 0xFFFFFFFE00000002, 0xFFFFFFFE00000001},
      {0x123456789ABCDEF0, 0x0FEDCBA987654321, 0x0121FA00AD77D742, 0x2236D88FE5618CF0},
      {0xCCCCCCCCCCCCCCCD, 10, 8, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " * " << c.b);
    expect_halves(Uint128::product(c.a, c.b), c.high, c.low, "a * b");
    // Swapping the operands swaps the two cross products, so a mistake in just one of them shows
    // up.
    expect_halves(Uint128::product(c.b, c.a), c.high, c.low, "b * a");
  }
}

// A wrong high half changes the product modulo one of three primes whose
// product exceeds 2^64, so random products are checked without any wider type.
std::uint64_t modulo(const Uint128& x, std::uint64_t p) {
  // Needs p below 2^32: then a product of two remainders plus a third stays under 2^64. For
  // 4294967291, which is 2^32 - 5, two32 is 5 and two64 is 25.
  const std::uint64_t two32 = (std::uint64_t{1} << 32) % p;
  const std::uint64_t two64 = two32 * two32 % p;
  return ((x.high() % p) * two64 + x.low() % p) % p;
}

TEST(Uint128, RandomProductsAgreeModuloPrimes) {
  const std::uint64_t primes[] = {4294967291u, 4294967279u, 4294967231u};
  // The fixed seed makes each run test the same pairs, so a failure can be repeated.
  std::mt19937_64 rng(128);
  for (int i = 0; i < 20000; ++i) {
    // The random shift of 0 to 63 varies the operands' bit lengths; unshifted values would nearly
    // all be close to 64 bits long.
    const std::uint64_t a = rng() >> (rng() % 64);
    const std::uint64_t b = rng() >> (rng() % 64);
    const Uint128 p = Uint128::product(a, b);
    // Built-in multiplication wraps at 2^64, which is exactly the low half. With that settled, a
    // remainder that differs below can only come from the high half.
    ASSERT_EQ(p.low(), a * b) << a << " * " << b;
    for (const std::uint64_t prime : primes) {
      ASSERT_EQ(modulo(p, prime), (a % prime) * (b % prime) % prime) << a << " * " << b << " mod " << prime;
    }
  }
}

TEST(Uint128, SumsDifferencesAndSmallProductsCarry) {
  const Uint128 low_ones = all_ones;
  expect_halves(low_ones + 1, 1, 0, "carry into the high half");
  expect_halves(Uint128::from_halves(all_ones, all_ones) + 1, 0, 0, "wraps at 2^128");
  expect_halves(Uint128::from_halves(1, all_ones) + Uint128::from_halves(2, 1), 4, 0, "both halves and the carry");
  // The low sum 5 equals the left operand's low half, so the carry test must be strictly less
  // than.
  expect_halves(Uint128::from_halves(1, 5) + Uint128::from_halves(2, 0), 3, 5, "no carry from a zero low half");
  expect_halves(Uint128::from_halves(1, 0) - 1, 0, all_ones, "borrow from the high half");
  expect_halves(Uint128::from_halves(5, 7) - Uint128::from_halves(2, 7), 3, 0, "no borrow from equal low halves");
  expect_halves(Uint128{0} - 1, all_ones, all_ones, "wraps below 0");
  // The low half gives 10 * 2^64 - 10, which carries 9 into the high half: 3 * 10 + 9 = 39.
  expect_halves(Uint128::from_halves(3, all_ones) * 10, 39, 0xFFFFFFFFFFFFFFF6, "times 10 with a carry");
  expect_halves(Uint128::from_halves(all_ones, 0) * 2, 0xFFFFFFFFFFFFFFFE, 0, "past 2^128 is dropped");
}

TEST(Uint128, Shifts) {
  const Uint128 x = Uint128::from_halves(0x0123456789ABCDEF, 0xFEDCBA9876543210);
  // The shifts sit around the branches of the operators: 0 is apart because 64 - shift would be an
  // undefined shift by 64, 63 and 64 lie on both sides of the switch to a single half, and 72
  // moves a whole half and 8 bits more.
  const struct {
    int shift;
    std::uint64_t left_high, left_low, right_high, right_low;
  } cases[] = {
      {0, 0x0123456789ABCDEF, 0xFEDCBA9876543210, 0x0123456789ABCDEF, 0xFEDCBA9876543210},
      {1, 0x02468ACF13579BDF, 0xFDB97530ECA86420, 0x0091A2B3C4D5E6F7, 0xFF6E5D4C3B2A1908},
      {4, 0x123456789ABCDEFF, 0xEDCBA98765432100, 0x00123456789ABCDE, 0xFFEDCBA987654321},
      {63, 0xFF6E5D4C3B2A1908, 0, 0, 0x02468ACF13579BDF},
      {64, 0xFEDCBA9876543210, 0, 0, 0x0123456789ABCDEF},
      {72, 0xDCBA987654321000, 0, 0, 0x000123456789ABCD},
      {127, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift);
    expect_halves(x << c.shift, c.left_high, c.left_low, "<<");
    expect_halves(x >> c.shift, c.right_high, c.right_low, ">>");
  }
  // x has its top and bottom bits clear, so its shifts by 127 give just zero; these two carry a
  // set bit the whole way.
  expect_halves(Uint128{1} << 127, std::uint64_t{1} << 63, 0, "1 << 127");
  expect_halves(Uint128::from_halves(std::uint64_t{1} << 63, 0) >> 127, 0, 1, "2^127 >> 127");
}

TEST(Uint128, OrderAndMask) {
  // The low halves alone would order this pair the other way round.
  EXPECT_LT(Uint128::from_halves(0, all_ones), Uint128::from_halves(1, 0));
  EXPECT_LT(Uint128::from_halves(1, 0), Uint128::from_halves(1, 1));
  EXPECT_GT(Uint128::from_halves(2, 0), Uint128::from_halves(1, all_ones));
  EXPECT_EQ(Uint128::from_halves(5, 7), Uint128::from_halves(5, 7));
  EXPECT_NE(Uint128::from_halves(5, 7), Uint128::from_halves(7, 5));
  expect_halves(Uint128::from_halves(0xF0F0, 0x0FF0) & Uint128::from_halves(0xFF00, 0x00FF), 0xF000, 0x00F0, "&");
}

}  // namespace
}  // namespace doorweft
