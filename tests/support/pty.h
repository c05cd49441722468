// Test helper: a pseudo-terminal whose other end the test plays, and the
// program or a piece of the program run on it in a session of its own.
#ifndef DOORWEFT_TESTS_SUPPORT_PTY_H_
#define DOORWEFT_TESTS_SUPPORT_PTY_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace doorweft::testing {

class Pty {
 public:
  Pty(int rows = 25, int columns = 80);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return slave_ >= 0; }
  const std::string& name() const { return name_; }
  // Our own descriptor on the terminal side, held open so the terminal
  // outlives the child and its settings can be read.
  int slave() const { return slave_; }
  // The terminal's own end, for a test that reads it itself.
  int master() const { return master_; }

  // A cursor-position question is answered with row 5, column 1 this long
  // after it was seen; negative: never.
  void answer_after(std::chrono::milliseconds delay) { answer_delay_ = delay; }
  bool asked() const { return asked_; }

  // Reads what the program sends for up to `millis`, answering as set.
  void pump(int millis);
  // Pumps until `done` holds or `millis` pass; gives `done`'s last value.
  bool pump_until(const std::function<bool()>& done, int millis);
  termios settings() const;
  // Makes the terminal raw and our descriptor on it non-blocking, then fills
  // its output with NUL bytes until nobody could write more; gives the count.
  std::size_t fill_output();
  void type(const std::string& keys);
  // Closes the terminal's own end, as a dropped line does: the terminal side
  // is hung up, and reads on it give end of file.
  void hang_up();
  // What is still waiting to be read on the terminal, as the next program
  // (the shell) would read it.
  std::string unread();

  std::string received;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  std::chrono::milliseconds answer_delay_{0};
  bool asked_ = false;
  bool answered_ = false;
  std::chrono::steady_clock::time_point asked_at_;
};

// In a child: a new session whose controlling terminal is the pty, with
// standard input and output on it unless `output` names another descriptor,
// and TERM=xterm.
pid_t run_on_pty(const Pty& pty, int output, const std::function<void()>& body);

struct PtyProgram {
  std::filesystem::path directory;
  std::vector<std::string> arguments;
  int output = -1;            // standard output, when not the pty
  bool non_blocking = false;  // the descriptor on the pty handed over non-blocking
};

// The built program, started as run_on_pty starts a body, in `directory`.
pid_t start_program_on_pty(const Pty& pty, const PtyProgram& program);

// Pumps the pty while waiting for the child; a child still running after
// `millis` is killed. Always reaps it. Gives the wait status.
int wait_for_child(pid_t pid, Pty& pty, int millis = 5000);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_PTY_H_
