// Test helper: DOOR.SYS line 18 from a minutes text, built the way the driver
// builds it: the decimal value times 60 in the extended format, narrowed once,
// written as a number text and trimmed at both ends.
#ifndef DOORWEFT_TESTS_SUPPORT_SECONDS_LEFT_H_
#define DOORWEFT_TESTS_SUPPORT_SECONDS_LEFT_H_

#include <string>

#include "strings/byte_string.h"
#include "numbers/decimal_value.h"
#include "numbers/extended.h"
#include "numbers/number_text.h"
#include "strings/strings.h"

namespace doorweft::testing {

inline std::string seconds_left_line(const ByteString& minutes) {
  const float seconds = narrow_to_binary32(Extended::from_double(decimal_value(minutes)) * Extended::from_int(60));
  return trim_leading(trim_trailing(number_text(seconds))).str();
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_SECONDS_LEFT_H_
