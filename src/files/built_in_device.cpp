/*
 * Tells device names from file names: an open looks a name up here once, and later writes fetch
 * the row again by its stored code.
 */
#include "files/built_in_device.h"

#include "strings/ascii.h"

#include <array>

namespace doorweft {
namespace {

// Order matters: the row index is 255 minus the code, so LPT1 with 250 sits at index 5.
constexpr std::array<BuiltInDevice, 9> kDevices{{
    {"KYBD", 255, true, false, "", HostDevice::Keyboard},
    {"SCRN", kScreenDeviceCode, false, true, "\r", std::nullopt},
    {"CONS", 253, false, true, "\r\n", HostDevice::Console},
    {"COM1", 252, true, true, "\r", HostDevice::Serial1},
    {"COM2", 251, true, true, "\r", HostDevice::Serial2},
    {"LPT1", 250, false, true, "\r\n", HostDevice::Printer1},
    {"LPT2", 249, false, true, "\r\n", HostDevice::Printer2},
    {"LPT3", 248, false, true, "\r\n", HostDevice::Printer3},
    {"PIPE", kPipeDeviceCode, false, false, "", std::nullopt},
}};

}  // namespace

const BuiltInDevice* find_built_in_device(const ByteString& name) {
  const std::string_view bytes = name.view();
  // The length test comes first, as bytes[4] relies on it; "LPT1" without a colon is a file name.
  if (bytes.size() < 5 || bytes[4] != ':') return nullptr;
  for (const auto& device : kDevices) {
    bool same = true;
    for (std::size_t i = 0; i < 4; ++i) same = same && ascii_upper(bytes[i]) == device.name[i];
    if (same) return &device;
  }
  return nullptr;
}

// Takes 247 to 255 only; the 0 of a disk file has no row.
const BuiltInDevice& built_in_device(std::uint8_t code) {
  return kDevices[static_cast<std::size_t>(255 - code)];
}

}  // namespace doorweft
