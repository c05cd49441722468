// The program in a real terminal: a tmux pane of our own, read back with
// capture-pane after the program has ended and a stand-in prompt is printed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screens.h"
#include "support/fake_console_device.h"
#include "support/escaped_text.h"
#include "support/run_program.h"
#include "support/scoped_temp_dir.h"
#include "support/terminal_emulator.h"

namespace doorweft {
namespace {

using testing::TerminalEmulator;

bool tmux_installed() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (access((folder + "/tmux").c_str(), X_OK) == 0) return true;
  }
  return false;
}

struct PaneRun {
  std::string before;     // printf's format, written before the program
  std::string arguments;  // the program's, as shell words
  std::string environment = "LANG=C.UTF-8";
  std::string wrapper;  // a command the program runs under, as shell words
  bool scroll_on_clear = true;
};

// One tmux server on its own socket, running one pane of the given size.
// The pane runs: a few lines of text (optional), the program, then "PROMPT>".
// Everything the pane's programs write to it is kept as well, as sent.
class Pane {
 public:
  Pane(int columns, int rows, const std::string& before, const std::string& arguments)
      : Pane(columns, rows, PaneRun{before, arguments, "LANG=C.UTF-8", "", true}) {}
  Pane(int columns, int rows, const PaneRun& run) {
    dir_.write("tmux.conf", std::string("set -g status off\nset -g history-limit 1000\n") +
                                (run.scroll_on_clear ? "" : "set -wg scroll-on-clear off\n"));
    const std::string script = "unset TMUX\n" + tmux_line() + " wait-for go\nprintf '" + run.before + "'\n" +
                               run.environment + " " + run.wrapper + " " + testing::program_command_line() +
                               " " + run.arguments + "\nprintf 'PROMPT>'\n" + tmux_line() +
                               " wait-for -S done\nexec sleep 30\n";
    dir_.write("run.sh", script);
    const std::string sent = (dir_.path() / "sent").string();
    try {
      tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s", "t",
            "sh '" + (dir_.path() / "run.sh").string() + "'"});
      // Only output, from before the pane's first byte: the script waits for "go".
      tmux({"pipe-pane", "-o", "-t", "t", "cat > '" + sent + "'"});
      tmux({"wait-for", "-S", "go"});
      tmux({"wait-for", "done"});
      capture_ = tmux({"capture-pane", "-p", "-e", "-t", "t"});
      const int history = std::stoi(tmux({"display", "-p", "-t", "t", "#{history_size}"}));
      if (history > 0) {
        history_ = tmux({"capture-pane", "-p", "-t", "t", "-S", std::to_string(-history), "-E", "-1"});
      }
      cursor_ = tmux({"display", "-p", "-t", "t", "#{cursor_flag} #{cursor_x} #{cursor_y}"});
      // The prompt is the last byte written; the copy may lag behind the pane.
      for (int i = 0; i < 500 && sent_.find("PROMPT>") == std::string::npos; ++i) {
        usleep(10000);
        if (std::filesystem::exists(dir_.path() / "sent")) sent_ = dir_.read("sent");
      }
    } catch (...) {
      kill_server();
      throw;
    }
  }
  ~Pane() { kill_server(); }

  // The pane's cells as capture-pane -e gave them.
  TerminalEmulator screen(int columns, int rows) const {
    TerminalEmulator terminal(rows, columns);
    std::stringstream lines(capture_);
    int row = 1;
    for (std::string line; std::getline(lines, line) && row <= rows; ++row) {
      terminal.feed("\x1b[" + std::to_string(row) + "H" + line);
    }
    return terminal;
  }
  // "1 x y": the cursor shown, at column x + 1 and row y + 1.
  const std::string& cursor() const { return cursor_; }
  // Every byte the pane received, from the first line to the prompt.
  const std::string& sent() const { return sent_; }
  // The pane's scrollback, oldest line first, one per line.
  const std::string& history() const { return history_; }
  const testing::ScopedTempDir& dir() const { return dir_; }

 private:
  std::vector<std::string> tmux_words() const {
    return {"env", "LC_ALL=C.UTF-8", "tmux", "-S", (dir_.path() / "sock").string(), "-f",
            (dir_.path() / "tmux.conf").string()};
  }
  std::string tmux_line() const {
    std::string line;
    for (const std::string& word : tmux_words()) line += (line.empty() ? "'" : " '") + word + "'";
    return line;
  }
  // A tmux command that fails, or hangs, fails the test.
  std::string tmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = tmux_words();
    command.insert(command.end(), arguments.begin(), arguments.end());
    testing::RunOptions options;
    options.timeout_milliseconds = 10000;
    const testing::RunResult run = testing::run_command(dir_.path(), command, options);
    if (run.exit_code != 0) {
      ADD_FAILURE() << "tmux " << arguments.front() << " gave exit code " << run.exit_code << ", signal "
                    << run.signal << ": " << run.errors;
      throw std::runtime_error("tmux " + arguments.front() + " failed");
    }
    return run.output;
  }
  void kill_server() const {
    std::vector<std::string> command = tmux_words();
    command.push_back("kill-server");
    testing::run_command(dir_.path(), command);
  }

  testing::ScopedTempDir dir_;
  std::string capture_;
  std::string history_;
  std::string cursor_;
  std::string sent_;
};

// The console's rows of a screen, from the in-memory device.
template <typename Show>
testing::FakeConsoleDevice reference(Show show, int start_row) {
  testing::FakeConsoleDevice device;
  device.start_state.cursor_row = start_row;
  Console console(device);
  console.start_console();
  show(console);
  return device;
}

std::u32string wide(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// Every cell of console rows first..last against terminal rows from `top`,
// for as many columns as the pane has.
void expect_rows(const TerminalEmulator& pane, const testing::FakeConsoleDevice& want, int first,
                 int last, int top) {
  for (int row = first; row <= last; ++row) {
    const int shown = top + row - first;
    std::u32string expected = wide(want.row_text(row)).substr(0, static_cast<std::size_t>(pane.columns()));
    expected.resize(static_cast<std::size_t>(pane.columns()), U' ');
    EXPECT_EQ(pane.row_text(shown), expected) << "row " << row;
    for (int column = 1; column <= std::min(80, pane.columns()); ++column) {
      const Cell& cell = want.screen.cell(row, column);
      if (cell.glyph == ' ') continue;
      EXPECT_EQ(pane.cell(shown, column).foreground, testing::ecma_colour_of(cell.attribute & 15))
          << "row " << row << ", column " << column;
      EXPECT_EQ(pane.cell(shown, column).background, 0) << "row " << row << ", column " << column;
    }
  }
}

// The stand-in prompt: at column 1, in the terminal's own colours, below
// the last row of ours, with the cursor visible after it.
void expect_prompt_below(const Pane& pane, const TerminalEmulator& screen, int lowest_row) {
  int prompt_row = 0;
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.row_text(row).substr(0, 7) == U"PROMPT>") prompt_row = row;
  }
  ASSERT_GT(prompt_row, lowest_row) << "the prompt overwrote our output";
  EXPECT_EQ(screen.cell(prompt_row, 1).foreground, -1);
  EXPECT_EQ(screen.cell(prompt_row, 1).background, -1);
  EXPECT_EQ(pane.cursor(), "1 7 " + std::to_string(prompt_row - 1) + "\n");
}

// Nothing reached the pane but what the test accounts for: the bytes sent ask
// the terminal nothing and hold only the sequences the test terminal knows,
// they make the very cells tmux shows, and no row holds text that is neither
// ours, the line before us, the program's message nor the prompt.
void expect_nothing_stray(const Pane& pane, const TerminalEmulator& screen, int top, int lowest_row) {
  const std::string& sent = pane.sent();
  EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos) << "the terminal was asked for its cursor";
  TerminalEmulator replay(screen.rows(), screen.columns());
  replay.feed(sent);
  EXPECT_TRUE(replay.strays().empty()) << "stray: " << replay.strays().front();
  for (int row = 1; row <= screen.rows(); ++row) {
    EXPECT_EQ(replay.row_text(row), screen.row_text(row)) << "row " << row;
    for (int column = 1; column <= screen.columns(); ++column) {
      if (screen.cell(row, column).glyph == U' ') continue;
      EXPECT_EQ(replay.cell(row, column).foreground, screen.cell(row, column).foreground)
          << "row " << row << ", column " << column;
    }
  }
  const std::u32string blank(static_cast<std::size_t>(screen.columns()), U' ');
  for (int row = 1; row < top; ++row) {
    if (screen.row_text(row).substr(0, 7) != U"before ") {
      EXPECT_EQ(screen.row_text(row), blank) << "row " << row;
    }
  }
  bool below_prompt = false;
  for (int row = lowest_row + 1; row <= screen.rows(); ++row) {
    const std::u32string text = screen.row_text(row);
    if (below_prompt) {
      EXPECT_EQ(text, blank) << "row " << row;
    } else if (text.substr(0, 7) == U"PROMPT>") {
      below_prompt = true;
      EXPECT_EQ(text.substr(7), blank.substr(7)) << "row " << row;
    } else if (text != blank) {
      EXPECT_EQ(text.substr(0, 4), U"*** ") << "row " << row << " holds neither a message nor the prompt";
    }
  }
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TmuxTest, TitleScreenOnAn80By25Terminal) {
  const Pane pane(80, 25, "before\\n", "cfg.cfg");
  const TerminalEmulator screen = pane.screen(80, 25);
  expect_rows(screen, reference(show_title_screen, 1), 1, 17, 1);
  expect_prompt_below(pane, screen, 17);
  expect_nothing_stray(pane, screen, 1, 17);
}

// printf's format for `count` numbered lines: "before 1\n" and on.
std::string before_lines(int count) {
  std::string lines;
  for (int line = 1; line <= count; ++line) lines += "before " + std::to_string(line) + "\\n";
  return lines;
}

struct UsageCase {
  int rows;
  const char* where;  // the cursor's row when the program starts
  int lines_before;
};

std::string name_of(const UsageCase& c) { return std::to_string(c.rows) + "RowsCursorAt" + c.where; }
void PrintTo(const UsageCase& c, std::ostream* out) { *out << name_of(c); }

class TmuxUsageTest : public TmuxTest, public ::testing::WithParamInterface<UsageCase> {};

// The usage screen right below the command line, wherever that is: the
// earlier lines stay where they were, or scroll up as a shell's output would
// at the bottom, and the prompt follows the screen.
TEST_P(TmuxUsageTest, UsageScreenStandsBelowTheEarlierLines) {
  const UsageCase c = GetParam();
  const Pane pane(80, c.rows, before_lines(c.lines_before), "");
  const TerminalEmulator screen = pane.screen(80, c.rows);
  const int start = std::min(c.lines_before + 1, c.rows);
  const int shift = std::max(0, start + 4 - c.rows);
  const int top = start - shift;
  for (int line = 1; line <= c.lines_before; ++line) {
    const int row = top - 1 - (c.lines_before - line);
    if (row < 1) continue;
    const std::u32string text = wide("before " + std::to_string(line) + " ");
    EXPECT_EQ(screen.row_text(row).substr(0, text.size()), text) << "row " << row;
  }
  expect_rows(screen, reference(show_usage_screen, 1), 1, 4, top);
  expect_prompt_below(pane, screen, top + 2);
  EXPECT_EQ(screen.row_text(top + 4).substr(0, 7), U"PROMPT>");
  expect_nothing_stray(pane, screen, top, top + 3);
}

INSTANTIATE_TEST_SUITE_P(Rows, TmuxUsageTest,
                         ::testing::Values(UsageCase{24, "Top", 0}, UsageCase{24, "Middle", 11},
                                           UsageCase{24, "Bottom", 30}, UsageCase{25, "Top", 0},
                                           UsageCase{25, "Middle", 12}, UsageCase{25, "Bottom", 30},
                                           UsageCase{40, "Top", 0}, UsageCase{40, "Middle", 19},
                                           UsageCase{40, "Bottom", 50}),
                         [](const ::testing::TestParamInfo<UsageCase>& p) { return name_of(p.param); });

// A pane that drops what a clear erases, as many terminals do: the earlier
// lines are in its history after the title screen, in order.
TEST_F(TmuxTest, TitleScreenLeavesTheEarlierLinesInTheHistory) {
  const PaneRun run{before_lines(3), "cfg.cfg", "LANG=C.UTF-8", "", /*scroll_on_clear=*/false};
  const Pane pane(80, 25, run);
  const TerminalEmulator screen = pane.screen(80, 25);
  expect_rows(screen, reference(show_title_screen, 1), 1, 17, 1);
  expect_prompt_below(pane, screen, 17);
  expect_nothing_stray(pane, screen, 1, 17);
  std::stringstream history(pane.history());
  std::vector<std::string> lines;
  for (std::string line; std::getline(history, line);) {
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"before 1", "before 2", "before 3"})) << pane.history();
}

// Plain text on a dumb terminal, both screens: not one escape byte.
TEST_F(TmuxTest, DumbTerminalGetsNoEscapeByte) {
  for (const char* arguments : {"", "cfg.cfg"}) {
    SCOPED_TRACE(std::string("arguments: ") + arguments);
    const PaneRun run{before_lines(2), arguments, "LANG=C.UTF-8 TERM=dumb", "", true};
    const Pane pane(80, 25, run);
    EXPECT_EQ(pane.sent().find('\x1b'), std::string::npos) << testing::escaped(pane.sent());
    const TerminalEmulator screen = pane.screen(80, 25);
    EXPECT_EQ(screen.row_text(1).substr(0, 9), U"before 1 ");
    EXPECT_EQ(screen.row_text(2).substr(0, 9), U"before 2 ");
    if (*arguments == '\0') {
      EXPECT_EQ(screen.row_text(4).substr(0, 46), U"You must specify the name of the (*.CFG) file!");
      EXPECT_EQ(screen.row_text(7).substr(0, 7), U"PROMPT>");
    } else {
      EXPECT_EQ(screen.row_text(3), std::u32string(80, U'='));
      EXPECT_EQ(screen.row_text(6).substr(0, 59),
                wide(std::string(20, ' ') + "DOORWEFT  --  Version 1.0  --  00/00/00"));
      EXPECT_EQ(screen.row_text(19), std::u32string(80, U'='));
      EXPECT_EQ(screen.row_text(20).substr(0, 4), U"*** ");
    }
  }
}

// Each screen reaches the terminal in one write(2), however many drawing
// steps make it: a caller on a network link gets few packets.
TEST_F(TmuxTest, EachScreenGoesToThePaneInOneWrite) {
  if (testing::under_emulator()) GTEST_SKIP() << "strace does not follow an emulated program";
  if (testing::run_command(".", {"strace", "-V"}).exit_code != 0) GTEST_SKIP() << "strace is not installed";
  for (const char* arguments : {"", "cfg.cfg"}) {
    SCOPED_TRACE(std::string("arguments: ") + arguments);
    const PaneRun run{before_lines(2), arguments, "LANG=C.UTF-8", "strace -f -y -e trace=write -o \"$PWD/trace\"",
                      true};
    const Pane pane(80, 25, run);
    std::stringstream trace(pane.dir().read("trace"));
    int writes = 0;
    // Standard error aside: a sanitizer's complaints about strace go there.
    for (std::string line; std::getline(trace, line);) {
      if (line.find("write(") != std::string::npos && line.find("</dev/pts/") != std::string::npos &&
          line.find("write(2<") == std::string::npos) {
        ++writes;
      }
    }
    EXPECT_EQ(writes, 1) << pane.dir().read("trace");
  }
}

struct Size {
  int columns, rows;
};

std::string name_of(const Size& size) { return std::to_string(size.columns) + "x" + std::to_string(size.rows); }
void PrintTo(const Size& size, std::ostream* out) { *out << name_of(size); }

class TmuxSizeTest : public TmuxTest, public ::testing::WithParamInterface<Size> {};

TEST_P(TmuxSizeTest, TitleScreenIsIntactOnOtherSizes) {
  const Size size = GetParam();
  const Pane pane(size.columns, size.rows, "before\\n", "cfg.cfg");
  const TerminalEmulator screen = pane.screen(size.columns, size.rows);
  expect_rows(screen, reference(show_title_screen, 1), 1, 17, 1);
  expect_prompt_below(pane, screen, 17);
  expect_nothing_stray(pane, screen, 1, 17);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TmuxSizeTest,
                         ::testing::Values(Size{60, 20}, Size{100, 40}),
                         [](const ::testing::TestParamInfo<Size>& p) { return name_of(p.param); });

}  // namespace
}  // namespace doorweft
