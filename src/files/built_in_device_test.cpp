/*
 * Checks which names count as devices, and that a device's code leads back to it.
 */
#include "files/built_in_device.h"

#include <gtest/gtest.h>

#include <string>

namespace doorweft {
namespace {

TEST(BuiltInDevice, RecognisedNames) {
  const struct {
    std::string name;
    int code;  // 0: an ordinary file name
  } cases[] = {
      {"KYBD:", 255}, {"scrn:", 254}, {"Cons:", 253}, {"COM1:9600", 252}, {"com2:", 251},
      {"LPT1:", 250}, {"lpt2:", 249}, {"LPT3:x", 248}, {"PIPE:", 247},
      {"LPT1", 0},    {"LPT4:", 0},   {"COM:", 0},     {"AUX:", 0},   {"LPT1x", 0},
      {"C:LPT1:", 0}, {"", 0},       {"XOM1:", 0},    {"KYBX:", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuiltInDevice* device = find_built_in_device(ByteString(c.name));
    EXPECT_EQ(device == nullptr ? 0 : device->code, c.code);
    if (device != nullptr) {
      // Compares addresses, not contents: the code must reach the very row the name found, which
      // fails if the table's order and its codes drift apart.
      EXPECT_EQ(&built_in_device(device->code), device);
    }
  }
}

}  // namespace
}  // namespace doorweft
