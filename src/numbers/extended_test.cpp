/*
 * Checks the integer-only 64-bit-mantissa arithmetic in two ways. Tables of worked sign, exponent
 * and mantissa values cover conversions, products, ordering, rounding to both binary formats and
 * the overflow limits. Where DOORWEFT_HAVE_X87 is set, random operands are also run through long
 * double, and the results must agree field by field or bit by bit. The generators have fixed
 * seeds, so within one build a failing sample number leads back to the same operands.
 */
#include "numbers/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "failure/error_code.h"
#include "numbers/uint128.h"
#include "support/raised.h"
#include "support/x87.h"

namespace doorweft {
namespace {

using testing::raised;

// Expected exponents are written bias + e, where 2^e is the weight of the top mantissa bit: 60 is
// 1.875 * 2^5, hence bias + 5 with mantissa 0xF000000000000000.
constexpr int bias = Extended::bias;

struct Parts {
  bool negative;
  int biased_exponent;
  std::uint64_t mantissa;
};

// Compares the three fields one by one, because operator== takes +0 and -0 as equal and would let
// a wrong sign on a zero pass.
void expect_parts(const Extended& x, Parts want, const char* name) {
  EXPECT_EQ(x.negative(), want.negative) << name;
  EXPECT_EQ(x.biased_exponent(), want.biased_exponent) << name;
  EXPECT_EQ(x.mantissa(), want.mantissa) << name;
}

TEST(Extended, ExactConversions) {
  const struct {
    const char* name;
    Extended x;
    Parts want;
  } cases[] = {
      {"int 0", Extended::from_int(0), {false, 0, 0}},
      {"int 60", Extended::from_int(60), {false, bias + 5, 0xF000000000000000}},
      {"int -1", Extended::from_int(-1), {true, bias, 0x8000000000000000}},
      {"int max", Extended::from_int(INT64_MAX), {false, bias + 62, 0xFFFFFFFFFFFFFFFE}},
      {"int min", Extended::from_int(INT64_MIN), {true, bias + 63, 0x8000000000000000}},
      {"double -0", Extended::from_double(-0.0), {true, 0, 0}},
      {"double 0.1", Extended::from_double(0.1), {false, bias - 4, 0xCCCCCCCCCCCCD000}},
      {"double max", Extended::from_double(std::numeric_limits<double>::max()),
       {false, bias + 1023, 0xFFFFFFFFFFFFF800}},
      {"smallest subnormal", Extended::from_double(std::numeric_limits<double>::denorm_min()),
       {false, bias - 1074, 0x8000000000000000}},
      {"subnormal 3 units", Extended::from_double(-3 * std::numeric_limits<double>::denorm_min()),
       {true, bias - 1073, 0xC000000000000000}},
  };
  for (const auto& c : cases) expect_parts(c.x, c.want, c.name);
  // Infinity and NaN share the exponent field 0x7FF, which from_double rejects before it looks at
  // the fraction, so both give the same error.
  EXPECT_EQ(raised([] { Extended::from_double(std::numeric_limits<double>::infinity()); }), ErrorCode::Overflow);
  EXPECT_EQ(raised([] { Extended::from_double(std::nan("")); }), ErrorCode::Overflow);
}

// The tie rows differ only in the last bits of b. With mantissa 0xC000000000000000 for a, a last
// digit of 1 in b puts 1.5 units at the end of the product, and the odd 1 goes up to 2; a last
// digit of 3 gives 4.5, and the even 4 stays. In the flush row the biased exponent comes to 1 +
// (bias - 1) - bias = 0, one below the smallest normal.
TEST(Extended, ProductsRoundToNearestEven) {
  const struct {
    const char* name;
    Extended a, b;
    Parts want;
  } cases[] = {
      {"exact", Extended::from_int(-3), Extended::from_int(60), {true, bias + 7, 0xB400000000000000}},
      {"tie rounds up to even", Extended::from_parts(false, bias + 1, 0xC000000000000000),
       Extended::from_parts(false, bias, 0x8000000000000001), {false, bias + 1, 0xC000000000000002}},
      {"tie stays even", Extended::from_parts(false, bias + 1, 0xC000000000000000),
       Extended::from_parts(false, bias, 0x8000000000000003), {false, bias + 1, 0xC000000000000004}},
      {"carry into the exponent", Extended::from_parts(false, bias, 0x9027C4D1C386BBC4),
       Extended::from_parts(false, bias, 0xE34F72048812C911), {false, bias + 1, 0x8000000000000000}},
      {"below half", Extended::from_parts(false, bias, 0xFFFFFFFFFFFFFFFF),
       Extended::from_parts(false, bias, 0xFFFFFFFFFFFFFFFF), {false, bias + 1, 0xFFFFFFFFFFFFFFFE}},
      {"zero keeps the product sign", Extended::from_int(0), Extended::from_int(-5), {true, 0, 0}},
      {"below the range flushes", Extended::from_parts(false, 1, 1ull << 63),
       Extended::from_parts(false, bias - 1, 1ull << 63), {false, 0, 0}},
  };
  for (const auto& c : cases) expect_parts(c.a * c.b, c.want, c.name);
  // 2^16383, the top binade of the format: once more stays, twice overflows.
  const Extended huge = Extended::from_parts(false, 32766, 1ull << 63);
  expect_parts(huge * Extended::from_int(1), {false, 32766, 1ull << 63}, "the top binade stays");
  // The doubled exponent is 16384, biased 32767, one past max_biased_exponent.
  EXPECT_EQ(raised([&] { (void)(huge * Extended::from_int(2)); }), ErrorCode::Overflow);
}

TEST(Extended, ComparesValues) {
  const Extended minus_two = Extended::from_int(-2);
  const Extended minus_one = Extended::from_int(-1);
  const Extended zero = Extended::from_int(0);
  const Extended half = Extended::from_double(0.5);
  const Extended one = Extended::from_int(1);
  const Extended just_above_one = Extended::from_parts(false, bias, 0x8000000000000001);
  // Must rise strictly, since the loops take the order of the indices as the order of the values.
  // The neighbours reach different branches: the negative pair needs the reversed magnitude order,
  // half and one differ in exponent, and the last two only in the lowest mantissa bit.
  const std::vector<Extended> ascending = {minus_two, minus_one, zero, half, one, just_above_one};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
      EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
    }
  }
  EXPECT_EQ(Extended::from_double(-0.0), zero);
}

// Hand-checked IEEE patterns around the ends of both formats.
TEST(Extended, RoundsToBinary64AndBinary32) {
  const auto pow2 = [](int e) { return Extended::from_parts(false, bias + e, 1ull << 63); };
  // One unit of m weighs 2^(e - 63). At e = 0 half a binary64 ulp is 1024 units, so 0x401 (1025)
  // in the low bits rounds up, while 0xC00 is a tie at one and a half ulps and goes to the even 2.
  const auto near = [](int e, std::uint64_t m) { return Extended::from_parts(false, bias + e, m); };
  const struct {
    const char* name;
    Extended x;
    std::uint64_t bits64;
    std::uint32_t bits32;
  } cases[] = {
      {"one", pow2(0), 0x3FF0000000000000, 0x3F800000},
      {"minus zero", Extended::from_parts(true, 0, 0), 0x8000000000000000, 0x80000000},
      {"0.1 ties", Extended::from_double(0.1), 0x3FB999999999999A, 0x3DCCCCCD},
      {"above half ulp of binary64", near(0, 0x8000000000000401), 0x3FF0000000000001, 0x3F800000},
      {"binary64 tie to even", near(0, 0x8000000000000C00), 0x3FF0000000000002, 0x3F800000},
      {"binary32 tie to even", near(0, 0x8000018000000000), 0x3FF0000030000000, 0x3F800002},
      {"binary32 smallest subnormal", pow2(-149), 0x36A0000000000000, 0x00000001},
      {"binary32 half of it ties to zero", pow2(-150), 0x3690000000000000, 0x00000000},
      {"binary32 above half of it", near(-150, 0x8000000000000001), 0x3690000000000000, 0x00000001},
      {"binary32 1.5 units ties to 2", near(-149, 0xC000000000000000), 0x36A8000000000000, 0x00000002},
      {"binary32 subnormal carries to normal", near(-127, 0xFFFFFF0000000000), 0x380FFFFFE0000000, 0x00800000},
      {"binary64 smallest subnormal", pow2(-1074), 0x0000000000000001, 0},
      {"binary64 half of it ties to zero", pow2(-1075), 0, 0},
      {"binary64 subnormal carries to normal", near(-1023, 0xFFFFFFFFFFFFFC00), 0x0010000000000000, 0},
      {"far below both", pow2(-16000), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(round_to_binary64(c.x)), c.bits64) << c.name;
    // Narrowing must start from the Extended, not from the binary64 result. The row just above
    // 2^-150 shows why: as a binary64 it becomes exactly 2^-150, which would then tie to zero,
    // while a single rounding gives the smallest subnormal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(narrow_to_binary32(c.x)), c.bits32) << c.name;
  }
}

// Binary64 drops 11 mantissa bits here. Low bits of 0x3FF are under the half of 0x400 and leave
// the largest finite value; 0x400 is a tie on an odd significand, so it carries into the infinity
// pattern and raises. Binary32 does the same with 40 dropped bits.
TEST(Extended, OverflowThresholds) {
  const Extended below64 = Extended::from_parts(true, bias + 1023, 0xFFFFFFFFFFFFFBFF);
  const Extended at64 = Extended::from_parts(true, bias + 1023, 0xFFFFFFFFFFFFFC00);
  const Extended below32 = Extended::from_parts(false, bias + 127, 0xFFFFFF7FFFFFFFFF);
  const Extended at32 = Extended::from_parts(false, bias + 127, 0xFFFFFF8000000000);
  EXPECT_EQ(round_to_binary64(below64), -std::numeric_limits<double>::max());
  EXPECT_EQ(raised([&] { round_to_binary64(at64); }), ErrorCode::Overflow);
  // An exponent of 1024 is already past the format's largest, so this raises before any rounding.
  EXPECT_EQ(raised([] { round_to_binary64(Extended::from_parts(false, bias + 1024, 1ull << 63)); }),
            ErrorCode::Overflow);
  EXPECT_EQ(narrow_to_binary32(below32), std::numeric_limits<float>::max());
  EXPECT_EQ(raised([&] { narrow_to_binary32(at32); }), ErrorCode::Overflow);
  EXPECT_EQ(raised([] { narrow_to_binary32(Extended::from_int(INT64_MIN) * Extended::from_double(1e30)); }),
            ErrorCode::Overflow);
}

#if DOORWEFT_HAVE_X87

using testing::from_x87;
using testing::rounded_to_double;
using testing::rounded_to_float;
using testing::to_x87;

// floor(n / d) for a quotient below 2^64, by shifting and subtracting.
std::uint64_t quotient(const Uint128& n, std::uint64_t d) {
  // d must not be zero. The remainder r is below d before each step, so doubling it and adding a
  // bit can need 65 bits, which is why it is a Uint128.
  std::uint64_t q = 0;
  Uint128 r = 0;
  for (int bit = 127; bit >= 0; --bit) {
    r = (r << 1) + ((n >> bit).low() & 1);
    q <<= 1;
    if (r >= d) {
      r = r - d;
      q |= 1;
    }
  }
  return q;
}

// Mantissas with long runs of ones or zeros find carries and ties that
// uniform bits would almost never reach.
std::uint64_t random_mantissa(std::mt19937_64& rng) {
  // The masks cover the low 1 to 64 bits: case 0 fills them with ones, case 1 clears them, and the
  // other two cases keep the uniform bits.
  std::uint64_t m = rng();
  switch (rng() % 4) {
    case 0: m |= ~std::uint64_t{0} >> (rng() % 64); break;
    case 1: m &= ~(~std::uint64_t{0} >> (rng() % 64)); break;
    default: break;
  }
  // from_parts checks nothing, so the top bit that a normal value needs is set here, after the
  // masks may have cleared it.
  return m | (std::uint64_t{1} << 63);
}

Extended random_extended(std::mt19937_64& rng, int min_exponent, int max_exponent) {
  // Both ends are included: -3 to 3 gives a span of 7.
  const auto span = static_cast<std::uint64_t>(max_exponent - min_exponent + 1);
  const int exponent = min_exponent + static_cast<int>(rng() % span);
  return Extended::from_parts((rng() & 1) != 0, bias + exponent, random_mantissa(rng));
}

// A failed ASSERT leaves only this helper, so the calling loop goes on to the next sample.
void expect_same(const Extended& ours, long double x87, const char* what, std::size_t i) {
  const Extended theirs = from_x87(x87);
  ASSERT_TRUE(ours.negative() == theirs.negative() && ours.biased_exponent() == theirs.biased_exponent() &&
              ours.mantissa() == theirs.mantissa())
      << what << " sample " << i;
}

TEST(ExtendedX87, ProductsMatch) {
  std::mt19937_64 rng(20241);
  for (std::size_t i = 0; i < 200000; ++i) {
    // Exponents add up to about 4000 at most either way, far inside the format. Near its bottom
    // the two sides would differ, as x87 has subnormals where operator* gives zero.
    const Extended a = random_extended(rng, -2000, 2000);
    Extended b = random_extended(rng, -2000, 2000);
    if (i % 4 == 0) {
      // b chosen so that the product lies just below a power of two.
      const Uint128 target = (Uint128{1} << 127) - (Uint128{1} << 62);
      // The target 2^127 - 2^62 is the smallest product that rounds up to a mantissa of 2^64.
      // Adding a's mantissa less 1 turns the floor into a ceiling, so a * m is the first multiple
      // not below the target; if it also stays under 2^127, the carry step in operator* runs.
      const std::uint64_t m = quotient(target + (a.mantissa() - 1), a.mantissa());
      // When a's mantissa is exactly 2^63 the ceiling is 2^64, whose low 64 bits are 0. That is no
      // normal mantissa, so b keeps its random one.
      if (m >> 63) b = Extended::from_parts(b.negative(), b.biased_exponent(), m);
    }
    expect_same(a * b, to_x87(a) * to_x87(b), "product", i);
  }
}

TEST(ExtendedX87, ConversionsAndOrderMatch) {
  std::mt19937_64 rng(777);
  for (std::size_t i = 0; i < 100000; ++i) {
    // The random shift spreads the samples over all bit lengths; only a shift of 0 can leave a
    // negative value.
    const auto integer = static_cast<std::int64_t>(rng() >> (rng() % 64));
    expect_same(Extended::from_int(integer), static_cast<long double>(integer), "from_int", i);
    // Clearing random exponent bits makes subnormals common.
    const double d = std::bit_cast<double>(rng() & ~((std::uint64_t{0x7FF} << 52) & rng()));
    if (std::isfinite(d)) expect_same(Extended::from_double(d), static_cast<long double>(d), "from_double", i);
    const Extended a = random_extended(rng, -3, 3);
    // Two random mantissas would hardly ever match, so every third pair is made equal to exercise
    // the equal outcome.
    const Extended b = (i % 3 == 0) ? a : random_extended(rng, -3, 3);
    ASSERT_EQ(a < b, to_x87(a) < to_x87(b)) << i;
    ASSERT_EQ(a == b, to_x87(a) == to_x87(b)) << i;
  }
}

TEST(ExtendedX87, RoundingsMatch) {
  std::mt19937_64 rng(4242);
  const struct {
    // Exponents of the top bit. The first two ranges straddle the subnormal and overflow ends of
    // binary64, the next two those of binary32, and the last holds ordinary values.
    int min_exponent, max_exponent;
  } ranges[] = {{-1100, -1015}, {1015, 1024}, {-160, -120}, {120, 128}, {-60, 60}};
  for (const auto& range : ranges) {
    for (std::size_t i = 0; i < 40000; ++i) {
      const Extended x = random_extended(rng, range.min_exponent, range.max_exponent);
      const long double reference = to_x87(x);
      const double d = rounded_to_double(reference);
      // The reference overflows to infinity where our function raises, so an infinite reference
      // means that Overflow is expected.
      if (std::isinf(d)) {
        ASSERT_EQ(raised([&] { round_to_binary64(x); }), ErrorCode::Overflow) << i;
      } else {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(round_to_binary64(x)), std::bit_cast<std::uint64_t>(d)) << i;
      }
      const float f = rounded_to_float(reference);
      if (std::isinf(f)) {
        ASSERT_EQ(raised([&] { narrow_to_binary32(x); }), ErrorCode::Overflow) << i;
      } else {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(narrow_to_binary32(x)), std::bit_cast<std::uint32_t>(f)) << i;
      }
    }
  }
}

#else

// Takes the place of the comparisons in builds without the x87 format, so the suite shows up as
// skipped instead of vanishing from the results.
TEST(ExtendedX87, ProductsMatch) { GTEST_SKIP() << "long double is not the x87 format here"; }

#endif

}  // namespace
}  // namespace doorweft
