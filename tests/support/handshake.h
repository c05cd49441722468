// Test helper: handshakes on another process's or thread's state, instead of
// sleeping and hoping it has got there.
#ifndef DOORWEFT_TESTS_SUPPORT_HANDSHAKE_H_
#define DOORWEFT_TESTS_SUPPORT_HANDSHAKE_H_

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace doorweft::testing {

// The state letter of a process or thread in /proc (S sleeping in the
// kernel, R running, Z ended and not yet reaped, ...), or 0 once it is gone.
// Read through its task entry: qemu-user answers a process's own
// /proc/PID/stat with a made-up one that is always running.
inline char state_of(pid_t id) {
  const std::string task = std::to_string(id);
  std::ifstream stat("/proc/" + task + "/task/" + task + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.size() > name_end + 2 ? line[name_end + 2] : '\0';
}

// Whether it sleeps in the kernel, as one waiting for input or for room does;
// one that spins is never seen so.
inline bool asleep(pid_t id) { return state_of(id) == 'S'; }

// Polls the condition until it holds, for at most `limit`; whether it held.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_HANDSHAKE_H_
