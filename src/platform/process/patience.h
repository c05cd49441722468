// How long the run waits for anything outside it that stops moving: a device
// or descriptor that takes or gives no byte, another run's lock.
#ifndef DOORWEFT_PLATFORM_PROCESS_PATIENCE_H_
#define DOORWEFT_PLATFORM_PROCESS_PATIENCE_H_

#include <chrono>

namespace doorweft {

// A device's own bound for output, which everything else shares.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(5);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_PATIENCE_H_
