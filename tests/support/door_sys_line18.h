// Test helper: DOOR.SYS line 18 for a minutes text, made by the program's own
// functions: the seconds as the caller record derives them from line 12, and
// the line as the DOOR.SYS lines carry it.
#ifndef DOORWEFT_TESTS_SUPPORT_DOOR_SYS_LINE18_H_
#define DOORWEFT_TESTS_SUPPORT_DOOR_SYS_LINE18_H_

#include <string>

#include "strings/byte_string.h"

namespace doorweft::testing {

// Raises what the derivation raises.
std::string door_sys_line18(const ByteString& minutes);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_DOOR_SYS_LINE18_H_
