// The built-in device names: a name such as "LPT1:" opens a device of the
// program's own instead of a file.
#ifndef DOORWEFT_FILES_BUILT_IN_DEVICE_H_
#define DOORWEFT_FILES_BUILT_IN_DEVICE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files/dos.h"
#include "strings/byte_string.h"

namespace doorweft {

struct BuiltInDevice {
  std::string_view name;
  std::uint8_t code;
  bool readable;
  bool writable;
  std::string_view line_end;
  // Where its bytes go on the host; none for SCRN (the console) and PIPE.
  std::optional<HostDevice> host;
};

inline constexpr std::uint8_t kScreenDeviceCode = 254;
inline constexpr std::uint8_t kConsoleDeviceCode = 253;
inline constexpr std::uint8_t kPipeDeviceCode = 247;

// The device a name opens: at least five bytes, the fifth a colon, the first
// four one of the device names whatever their case. Null for any other name.
const BuiltInDevice* find_built_in_device(const ByteString& name);
// The device of a code that find_built_in_device gave.
const BuiltInDevice& built_in_device(std::uint8_t code);

}  // namespace doorweft

#endif  // DOORWEFT_FILES_BUILT_IN_DEVICE_H_
