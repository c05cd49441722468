// File names: the full name every open hands to the system and that the
// same-file rule compares.
#ifndef DOORWEFT_FILES_FILE_NAME_H_
#define DOORWEFT_FILES_FILE_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/dos.h"
#include "strings/byte_string.h"

namespace doorweft {

inline constexpr std::size_t kMaxFullNameLength = 128;

// Drive, directory and components, upper-cased, with "." and ".." resolved
// and a dot put in front of the ninth byte of a dot-less name part. Raises
// BadFileNameOrNumber for an empty name, DeviceUnavailable when the current
// directory of a drive missing on the system is needed, and BadFileName for a
// name that breaks a rule.
ByteString normalise_file_name(Dos& dos, const ByteString& name);

// The full name and, for the system's look-up, the same path as written (see
// DosName): a relative name stays relative, so that the working directory is
// never looked up by its DOS form.
struct NormalisedName {
  ByteString full_name;
  std::string written;
};
NormalisedName normalise_name(Dos& dos, const ByteString& name);

}  // namespace doorweft

#endif  // DOORWEFT_FILES_FILE_NAME_H_
