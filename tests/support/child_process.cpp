#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace doorweft::testing {

ChildProcess::ChildProcess(const std::function<int()>& body) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int result = 99;
    try {
      result = body();
    } catch (...) {
    }
    _exit(result);
  }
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
  status_ = got == pid_ ? status : 0;
  return false;
}

int ChildProcess::wait(std::chrono::milliseconds limit, const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "child " << pid_ << " had not ended when its wait of " << limit.count()
                    << " ms ran out; killed";
      kill_and_reap();
      break;
    }
    if (between) {
      between();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return *status_;
}

void ChildProcess::kill_and_reap() {
  if (status_) return;
  // A child that made itself a group leader may have started others.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
  return -1;
}

int in_child(const std::function<int()>& body, std::chrono::milliseconds limit) {
  ChildProcess child(body);
  return exit_code_of(child.wait(limit));
}

}  // namespace doorweft::testing
