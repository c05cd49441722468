// Writing to a descriptor we share with others, which may have been handed to
// us non-blocking and nearly full: a full descriptor is waited for, within the
// bound a device gets, instead of losing the rest at the first EAGAIN.
#ifndef DOORWEFT_PLATFORM_DESCRIPTOR_OUTPUT_H_
#define DOORWEFT_PLATFORM_DESCRIPTOR_OUTPUT_H_

#include <signal.h>

#include <cstddef>

namespace doorweft {

// How long a descriptor may take no byte at all before the rest of what we
// write to it is given up: the same bound as a device's output.
inline constexpr int kOutputPatienceMillis = 5000;

enum class OutputEnd {
  Written,      // every byte
  Lost,         // the descriptor refused or stayed full: the rest is dropped
  Interrupted,  // *stop was set by a signal handler
};

// Writes bytes[done, size), moving `done` past every byte the system took. A
// blocking descriptor blocks as write(2) does; only a signal interrupts it.
// When `stop` is given and a handler sets it, returns Interrupted at once.
OutputEnd write_output(int fd, const char* bytes, std::size_t size, std::size_t& done,
                       const volatile sig_atomic_t* stop = nullptr);

// The same for a signal handler, which must not hang on a reader that never
// reads even when the descriptor blocks: a blocking one that is not a regular
// file gets a byte at a time, each after poll(2) says there is room.
// Async-signal-safe.
void write_output_from_handler(int fd, const char* bytes, std::size_t size);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_DESCRIPTOR_OUTPUT_H_
