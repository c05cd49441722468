// Writing to a descriptor we share with others, which may have been handed to
// us non-blocking and nearly full, or blocking with a reader that never
// reads: a full descriptor is waited for, within the bound a device gets,
// instead of losing the rest at the first EAGAIN or hanging in write(2).
#ifndef DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_OUTPUT_H_
#define DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_OUTPUT_H_

#include <signal.h>

#include <chrono>
#include <cstddef>

namespace doorweft {

enum class OutputEnd {
  Written,      // every byte
  Lost,         // the descriptor refused or stayed full: the rest is dropped
  Interrupted,  // *stop was set by a signal handler
};

// Whether write(2) to the descriptor may wait (no O_NONBLOCK); false when
// its flags cannot be had.
bool is_blocking(int fd);

// Writes bytes[done, size), moving `done` past every byte the system took.
// A pipe, socket or terminal is polled for room before each write, and a
// pipe gets no more than it takes at once, so a blocking one cannot hang us
// either; a signal interrupts the wait. When `stop` is given and a handler
// sets it, returns Interrupted at once. `timeout` bounds a wait for room.
OutputEnd write_output(int fd, const char* bytes, std::size_t size, std::size_t& done, std::chrono::milliseconds timeout,
                       const volatile sig_atomic_t* stop = nullptr);

// The same for a signal handler, which must not hang even on a blocking
// terminal that has a little room: that gets a byte at a time.
// Async-signal-safe.
void write_output_from_handler(int fd, const char* bytes, std::size_t size, std::chrono::milliseconds timeout);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_OUTPUT_H_
