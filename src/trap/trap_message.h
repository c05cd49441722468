// The one line the error trap writes for a failure.
#ifndef DOORWEFT_TRAP_TRAP_MESSAGE_H_
#define DOORWEFT_TRAP_TRAP_MESSAGE_H_

#include <cstdint>

#include "failure/error_code.h"
#include "strings/byte_string.h"

namespace doorweft {

// Whether the code's row is announced with the bell. The trap sounds it before
// building the message, so it is heard even when the building fails.
bool sounds_bell(ErrorCode code);

// The line without its line end. Built with concat, so a file name of many
// kilobytes can raise IllegalFunctionCall or OutOfStringSpace here, which the trap then reports as a fatal
// failure.
ByteString trap_message(ErrorCode code, std::int32_t stage, const ByteString& file_name);

}  // namespace doorweft

#endif  // DOORWEFT_TRAP_TRAP_MESSAGE_H_
