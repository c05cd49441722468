// The bounds on waits that tests give the platform: the program's own
// (main.cpp's, which the manual states), unless a test shortens one.
#ifndef DOORWEFT_TESTS_SUPPORT_TIMEOUTS_H_
#define DOORWEFT_TESTS_SUPPORT_TIMEOUTS_H_

#include <chrono>

#include "platform/process/timeouts.h"

namespace doorweft::testing {

inline constexpr Timeouts kTimeouts{
    .output = std::chrono::seconds(5), .lock = std::chrono::seconds(5), .input = std::chrono::seconds(5)};

constexpr Timeouts with_output_timeout(std::chrono::milliseconds output) {
  Timeouts timeouts = kTimeouts;
  timeouts.output = output;
  return timeouts;
}
constexpr Timeouts with_lock_timeout(std::chrono::milliseconds lock) {
  Timeouts timeouts = kTimeouts;
  timeouts.lock = lock;
  return timeouts;
}
constexpr Timeouts with_input_timeout(std::chrono::milliseconds input) {
  Timeouts timeouts = kTimeouts;
  timeouts.input = input;
  return timeouts;
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_TIMEOUTS_H_
