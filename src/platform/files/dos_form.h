// The DOS form of a host name: how a directory entry or a directory of the
// working path looks to the program.
#ifndef DOORWEFT_PLATFORM_FILES_DOS_FORM_H_
#define DOORWEFT_PLATFORM_FILES_DOS_FORM_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace doorweft {

// A DOS name part holds at most this many bytes before its dot.
inline constexpr std::size_t dos_name_part_length = 8;

// a-z upper-cased and, in a name without a dot, a dot put before the ninth
// byte; no rule is enforced.
std::string dos_form(std::string_view entry);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_DOS_FORM_H_
