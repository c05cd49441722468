#include "support/call_faults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace doorweft::testing {
namespace {

std::atomic<bool> armed{false};
CallFault current;
std::atomic<int> failures{0};

// Whether this call is to fail; sets errno when it is.
bool fails(FaultyCall call, int command) {
  if (!armed.load() || current.call != call || (call == FaultyCall::Fcntl && current.command != command)) {
    return false;
  }
  if (current.times >= 0 && failures.load() >= current.times) return false;
  failures.fetch_add(1);
  errno = current.host_errno;
  return true;
}

}  // namespace

InjectedFault::InjectedFault(const CallFault& fault) {
  current = fault;
  failures.store(0);
  armed.store(true);
}

InjectedFault::~InjectedFault() { armed.store(false); }

int InjectedFault::failed() const { return failures.load(); }

}  // namespace doorweft::testing

using doorweft::testing::FaultyCall;

// The names the C library's headers give these calls with 64-bit offsets
// (and, on 32-bit targets, 64-bit times); --wrap sends the calls of every
// object here and __real_ to the C library.
extern "C" {
int __real_fcntl64(int fd, int command, ...);
int __real_flock(int fd, int operation);
int __real_ftruncate64(int fd, off_t length);

int __wrap_fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (doorweft::testing::fails(FaultyCall::Fcntl, command)) return -1;
  return __real_fcntl64(fd, command, argument);
}

#if defined(__USE_TIME_BITS64) || defined(__USE_TIME64_REDIRECTS)
int __real___fcntl_time64(int fd, int command, ...);
int __wrap___fcntl_time64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (doorweft::testing::fails(FaultyCall::Fcntl, command)) return -1;
  return __real___fcntl_time64(fd, command, argument);
}
#endif

int __wrap_flock(int fd, int operation) {
  if (doorweft::testing::fails(FaultyCall::Flock, 0)) return -1;
  return __real_flock(fd, operation);
}

int __wrap_ftruncate64(int fd, off_t length) {
  if (doorweft::testing::fails(FaultyCall::Ftruncate, 0)) return -1;
  return __real_ftruncate64(fd, length);
}
}
