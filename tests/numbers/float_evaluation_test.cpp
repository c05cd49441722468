// The build evaluates float and double as its target's baseline does: in x87
// registers on i386 (Debian's i386 has no SSE), each in its own type
// elsewhere. A build that switched i386 to SSE arithmetic would leave the
// number chain untested where a compiler's evaluation differs most.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

namespace {

TEST(FloatEvaluation, IsTheTargetsOwn) {
  EXPECT_EQ(FLT_EVAL_METHOD, DOORWEFT_EXPECTED_FLT_EVAL_METHOD);
  // With excess precision the product does not overflow before the division.
  const volatile double largest = std::numeric_limits<double>::max();
  const double round_trip = largest * 2.0 / 2.0;
  EXPECT_EQ(round_trip == std::numeric_limits<double>::max(), DOORWEFT_EXPECTED_FLT_EVAL_METHOD == 2)
      << round_trip;
}

}  // namespace
