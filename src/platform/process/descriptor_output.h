// The one way we write to a descriptor: a regular file to the end or its
// error, and anything that may wait (a descriptor we share with others,
// which may have been handed to us non-blocking and nearly full, or
// blocking with a reader that never reads) within a deadline, instead of
// losing the rest at the first EAGAIN or hanging in write(2).
#ifndef DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_OUTPUT_H_
#define DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_OUTPUT_H_


#include <chrono>
#include <cstddef>

#include "platform/process/handler_flag.h"
#include "platform/process/timeouts.h"

namespace doorweft {

// When a write gives up waiting for room.
class OutputDeadline {
 public:
  // The timeout counted from the last byte the descriptor took: normal code,
  // for a reader that is slow but reads.
  static OutputDeadline after_each_byte(std::chrono::milliseconds timeout) { return {timeout, false}; }
  // One end for everything a signal handler writes, however slowly a reader
  // takes it: a trickle of bytes does not keep the handler running.
  static OutputDeadline in_all(std::chrono::milliseconds timeout) { return {timeout, true}; }

  WaitClock::time_point end() const { return end_; }
  void byte_taken() {
    if (!in_all_) end_ = WaitClock::now() + timeout_;
  }

 private:
  OutputDeadline(std::chrono::milliseconds timeout, bool in_all)
      : timeout_(timeout), in_all_(in_all), end_(WaitClock::now() + timeout) {}
  std::chrono::milliseconds timeout_;
  bool in_all_;
  WaitClock::time_point end_;
};

enum class OutputEnd {
  Written,      // every byte
  TimedOut,     // the descriptor stayed full past the deadline
  Refused,      // write(2) failed, or took nothing
  Interrupted,  // *stop was set by a signal handler
};

struct OutputResult {
  OutputEnd end = OutputEnd::Written;
  int host_errno = 0;  // why it was refused; 0 when write(2) took nothing
};

// How much one write(2) may be given.
enum class OutputPieces {
  AsTaken,     // as much as poll says there is room for
  NeverBlock,  // and a blocking terminal or device one byte at a time, so
               // that write(2) cannot wait (for a signal handler, and for a
               // device description shared with others)
};

// Whether write(2) to the descriptor may wait (no O_NONBLOCK); false when
// its flags cannot be had.
bool is_blocking(int fd);

// Writes bytes[done, size), moving `done` past every byte the system took.
// A pipe, socket or terminal is polled for room before each write, and a
// pipe gets no more than it takes at once; a signal cuts a wait short and
// the wait goes on. When `stop` is given and a handler sets it, returns
// Interrupted at once. Async-signal-safe (errno aside, which a handler
// keeps itself).
OutputResult write_output(int fd, const void* bytes, std::size_t size, std::size_t& done, OutputDeadline& deadline,
                          OutputPieces pieces, const HandlerFlag* stop = nullptr);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_PROCESS_DESCRIPTOR_OUTPUT_H_
