// Test helper: a forked child that never outlives the test. Waiting is
// bounded; a child still running then, or when the helper goes out of scope
// (an ASSERT returned early), is killed with its process group and reaped.
#ifndef DOORWEFT_TESTS_SUPPORT_CHILD_PROCESS_H_
#define DOORWEFT_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace doorweft::testing {

class ChildProcess {
 public:
  // Forks; the child runs `body` and exits with its result (99 if it throws).
  explicit ChildProcess(const std::function<int()>& body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits up to `limit` for the child to end, calling `between` (or sleeping
  // briefly) while it runs. A child still running then is a test failure: it
  // is killed, and the status says so. Gives the wait status.
  int wait(std::chrono::milliseconds limit, const std::function<void()>& between = {});
  // SIGKILL to the child and its process group, then the reaping wait.
  void kill_and_reap();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The exit code of a wait status, or 100 plus the signal that ended it.
int exit_code_of(int status);

// Runs `body` in a child, so that limits, identities, signal dispositions and
// the working directory stay out of the test process; its exit code as
// exit_code_of gives it, the child killed when it outlasts `limit`.
int in_child(const std::function<int()>& body,
              std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_CHILD_PROCESS_H_
