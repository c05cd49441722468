// The command tail and the command argument taken from it.
#ifndef DOORWEFT_CONVERSION_COMMAND_TAIL_H_
#define DOORWEFT_CONVERSION_COMMAND_TAIL_H_

#include <string>

#include "strings/byte_string.h"

namespace doorweft {

// Linux hands over separate arguments; the tail is them joined by one space
// each, as a shell command line would have carried them.
std::string command_tail_from(int argc, const char* const* argv);

// Leading spaces skipped (a tab is no space here), up to the first CR or zero
// byte, a-z upper-cased; trailing spaces stay. Raises OutOfStringSpace when it does not fit.
ByteString command_argument(const std::string& tail);

// The same bytes before the upper-casing: the spelling the host looks for
// first, since its names keep their case.
ByteString command_argument_as_typed(const std::string& tail);

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_COMMAND_TAIL_H_
