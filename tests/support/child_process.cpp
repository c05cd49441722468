/*
 * Forks children for the tests and keeps their pids in a fixed table until they are reaped.
 * start_child enters a pid; reap_child and ChildProcess take it out once waitpid has answered for
 * it. A gtest listener sweeps the table after a test, killing and failing on what still runs.
 * ChildProcess keeps the wait status after the first answer, so later calls never wait on that pid
 * again. in_child adds a pipe through which child_failure carries its reason back to the test
 * process.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <stdexcept>
#include <thread>

namespace doorweft::testing {
namespace {

// Children started and not yet reaped through reap_child. Slots rather than a
// locked container: a fork from another thread must not leave the child with
// a lock held.
std::array<std::atomic<pid_t>, 1024> started;

void remember(pid_t pid) {
  for (auto& slot : started) {
    // Zero marks a free slot. The expected value is set afresh for each slot because a failed
    // exchange overwrites it with the pid found there.
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
  // With no slot the sweep after the test could not find this child, so it is killed before the
  // throw.
  kill(pid, SIGKILL);
  throw std::runtime_error("more children at once than the tests keep track of");
}

void forget(pid_t pid) {
  for (auto& slot : started) {
    pid_t known = pid;
    if (slot.compare_exchange_strong(known, 0)) return;
  }
}

void kill_group(pid_t pid) {
  // A child that made itself a group leader may have started others.
  kill(-pid, SIGKILL);
  // Where the child leads no group the first kill finds none, so the child is signalled by its own
  // pid too.
  kill(pid, SIGKILL);
}

int reaped(pid_t pid) {
  int status = 0;
  // This wait blocks without a limit, so callers send SIGKILL first; a signal arriving here only
  // restarts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  forget(pid);
  return status;
}

// Ends what a test left running before the next test starts.
class LeftChildren : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (auto& slot : started) {
      const pid_t pid = slot.load();
      if (pid == 0) continue;
      int status = 0;
      pid_t got;
      while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
      }
      // Zero from WNOHANG means the child is still running; its pid means it has just been reaped
      // here, and an error that it was reaped before.
      if (got == 0) {
        kill_group(pid);
        reaped(pid);
        ADD_FAILURE() << "child " << pid << " was still running at the end of the test; killed";
      } else {
        // Ended, or reaped by a plain waitpid of the test: nothing is left.
        forget(pid);
      }
    }
  }
};

// Set during static initialisation, so the listener is registered without any test asking for it;
// gtest owns it from then on.
const bool listening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeftChildren);
  return true;
}();

}  // namespace

pid_t start_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int result = 99;
    try {
      result = body();
    } catch (...) {
    }
    // _exit skips the exit handlers, static destructors and stdio buffers that the fork copied
    // from the test process.
    _exit(result);
  }
  remember(pid);
  return pid;
}

bool reap_child(pid_t pid, std::chrono::milliseconds limit, int& status, const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) {
      forget(pid);
      return true;
    }
    // Checked after waitpid, so even a limit of zero polls once and takes a child that has already
    // ended.
    if (std::chrono::steady_clock::now() >= deadline) break;
    if (between) {
      between();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  kill_group(pid);
  status = reaped(pid);
  return false;
}

ChildProcess::~ChildProcess() {
  if (!status_) kill_and_reap();
}

bool ChildProcess::running() {
  if (status_) return false;
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == 0) return true;
  forget(pid_);
  // A child reaped elsewhere has no status left to collect and is recorded as 0, which
  // exit_code_of reads as a plain exit with 0.
  status_ = got == pid_ ? status : 0;
  return false;
}

int ChildProcess::wait(std::chrono::milliseconds limit, const std::function<void()>& between) {
  if (status_) return *status_;
  int status = 0;
  const bool ended = reap_child(pid_, limit, status, between);
  status_ = status;
  if (!ended) {
    ADD_FAILURE() << "child " << pid_ << " had not ended when its wait of " << limit.count()
                  << " ms ran out; killed";
  }
  return *status_;
}

void ChildProcess::kill_and_reap() {
  if (status_) return;
  kill_group(pid_);
  status_ = reaped(pid_);
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL, signal 9, gives 109.
  if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
  return -1;
}

namespace {
// The write end of the pipe an in_child child reports on; -1 elsewhere.
int report_fd = -1;
}  // namespace

int in_child(const std::function<int()>& body, std::chrono::milliseconds limit) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the child's report");
  // Set before the fork so that the child inherits it, then put back to -1 in the parent once the
  // child exists.
  report_fd = report[1];
  int code;
  {
    ChildProcess child(body);
    report_fd = -1;
    close(report[1]);
    code = exit_code_of(child.wait(limit));
  }
  // The child has ended; a process it started may still hold the pipe.
  fcntl(report[0], F_SETFL, O_NONBLOCK);
  std::string why;
  char bytes[256];
  // Reading stops at end of file, or with an error when the pipe is empty but another process
  // still holds its write end.
  for (ssize_t got; (got = read(report[0], bytes, sizeof bytes)) > 0;) why.append(bytes, static_cast<std::size_t>(got));
  close(report[0]);
  if (!why.empty()) ADD_FAILURE() << "the child gave up: " << why;
  return code;
}

int child_failure(const std::string& why) {
  if (report_fd >= 0) {
    for (std::size_t done = 0; done < why.size();) {
      const ssize_t put = write(report_fd, why.data() + done, why.size() - done);
      // An interrupted write is tried again and a partial one goes on from where it stopped; any
      // other failure drops the rest of the reason.
      if (put <= 0 && errno != EINTR) break;
      if (put > 0) done += static_cast<std::size_t>(put);
    }
  }
  return kChildFailed;
}

int child_call_failed(const char* call) { return child_failure(std::string(call) + ": " + std::strerror(errno)); }

}  // namespace doorweft::testing
