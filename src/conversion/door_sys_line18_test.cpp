// DOOR.SYS line 18 from a minutes text, through the caller record and the
// DOOR.SYS lines.
#include <gtest/gtest.h>

#include <string>

#include "failure/error_code.h"
#include "support/raised.h"
#include "support/door_sys_line18.h"

namespace doorweft {
namespace {

using testing::raised;
using testing::door_sys_line18;

TEST(SecondsLeft, Line18) {
  const struct {
    const char* minutes;
    const char* line;
  } cases[] = {
      {"126", "7560"},
      {"0.5", "30"},
      {"12.34", "740.4"},
      {"2", "120"},
      {"1.5", "90"},
      {"-5", "-300"},
      {"-3", "-180"},
      {"0.001", ".06"},
      {"33.333333", "2000"},
      {"166666", "9999960"},
      {"166667", "1.000002E+07"},
      {"1000000", "6E+07"},
      {"5.67E36", "3.402E+38"},
      {"1E-40", "6E-39"},
      {"", "0"},
      {"abc", "0"},
      {"-1E-400", "0"},
      {" 50 ", "3000"},
      {"&H10", "960"},
      // The table products round one at a time; a correctly rounded reading
      // of this text would give 67.66234.
      {"1.127705574035644422", "67.66233"},
      // The product is narrowed once; rounding it to binary64 first would
      // land on a binary32 tie and give 256.0001.
      {"4.26666742960611955481", "256"},
  };
  for (const auto& c : cases) EXPECT_EQ(door_sys_line18(c.minutes), c.line) << '"' << c.minutes << '"';
}

TEST(SecondsLeft, Failures) {
  const struct {
    const char* minutes;
    ErrorCode code;
  } cases[] = {
      {"1E37", ErrorCode::Overflow},   // in the narrowing
      {"1E309", ErrorCode::Overflow},  // in the decimal value
      {"30.5%", ErrorCode::TypeMismatch},
  };
  for (const auto& c : cases) EXPECT_EQ(raised([&] { door_sys_line18(c.minutes); }), c.code) << c.minutes;
}

}  // namespace
}  // namespace doorweft
