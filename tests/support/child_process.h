// Test helper: forked children that never outlive the test. Every fork of
// the tests goes through start_child, and every wait through reap_child:
// waiting is bounded, and a child still running then is killed with its
// process group and reaped. A child a test leaves running (an ASSERT returned
// before its wait) is killed and reaped when the test ends, and fails it.
#ifndef DOORWEFT_TESTS_SUPPORT_CHILD_PROCESS_H_
#define DOORWEFT_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace doorweft::testing {

// Forks; the child runs `body` and exits with its result (99 if it throws).
pid_t start_child(const std::function<int()>& body);

// Waits up to `limit` for the child to end, calling `between` (or sleeping
// briefly) while it runs; kills it with its process group when it is still
// running then. Always reaps it, and puts its wait status in `status` (left
// alone for a child already reaped). Whether it ended by itself.
bool reap_child(pid_t pid, std::chrono::milliseconds limit, int& status,
                const std::function<void()>& between = {});

class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body) : pid_(start_child(body)) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // As reap_child, and a child that had to be killed is a test failure.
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

// In a child of in_child: why it gave up, which the test then reports as a
// failure; gives the exit code to end the child with, kChildFailed.
inline constexpr int kChildFailed = 125;
int child_failure(const std::string& why);
// The same for a system call that failed, with its errno's text.
int child_call_failed(const char* call);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_CHILD_PROCESS_H_
