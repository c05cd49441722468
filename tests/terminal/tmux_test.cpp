// The program in a real terminal: a tmux pane of our own, read back with
// capture-pane after the program has ended and a stand-in prompt is printed.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screens.h"
#include "support/fake_console_device.h"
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

std::string output_of(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  pclose(pipe);
  return output;
}

// One tmux server on its own socket, running one pane of the given size.
// The pane runs: a line of text (optional), the program, then "PROMPT>".
class Pane {
 public:
  Pane(int columns, int rows, const std::string& before, const std::string& arguments) {
    dir_.write("tmux.conf", "set -g status off\n");
    const std::string script = "unset TMUX\nprintf '" + before + "'\nLANG=C.UTF-8 " +
                               testing::program_command_line() + " " + arguments +
                               "\nprintf 'PROMPT>'\n" + tmux() + " wait-for -S done\nexec sleep 30\n";
    dir_.write("run.sh", script);
    output_of(tmux() + " new-session -d -x " + std::to_string(columns) + " -y " +
              std::to_string(rows) + " -s t 'sh " + (dir_.path() / "run.sh").string() + "'");
    output_of("timeout 10 " + tmux() + " wait-for done");
    capture_ = output_of(tmux() + " capture-pane -p -e -t t");
    cursor_ = output_of(tmux() + " display -p -t t '#{cursor_flag} #{cursor_x} #{cursor_y}'");
  }
  ~Pane() { output_of(tmux() + " kill-server 2>/dev/null"); }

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

 private:
  std::string tmux() const {
    return "env LC_ALL=C.UTF-8 tmux -S '" + (dir_.path() / "sock").string() + "' -f '" +
           (dir_.path() / "tmux.conf").string() + "'";
  }

  testing::ScopedTempDir dir_;
  std::string capture_;
  std::string cursor_;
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
}

TEST_F(TmuxTest, UsageScreenStartsBelowTheCursor) {
  const Pane pane(80, 25, "before\\n", "");
  const TerminalEmulator screen = pane.screen(80, 25);
  EXPECT_EQ(screen.row_text(1).substr(0, 7), U"before ");
  expect_rows(screen, reference(show_usage_screen, 2), 2, 5, 2);
  expect_prompt_below(pane, screen, 4);
}

struct Size {
  int columns, rows;
  int top;  // the terminal row that shows console row 1
};

std::string name_of(const Size& size) { return std::to_string(size.columns) + "x" + std::to_string(size.rows); }
void PrintTo(const Size& size, std::ostream* out) { *out << name_of(size); }

class TmuxSizeTest : public TmuxTest, public ::testing::WithParamInterface<Size> {};

TEST_P(TmuxSizeTest, TitleScreenIsIntactOnOtherSizes) {
  const Size size = GetParam();
  const Pane pane(size.columns, size.rows, "before\\n", "cfg.cfg");
  const TerminalEmulator screen = pane.screen(size.columns, size.rows);
  if (size.top > 1) {
    EXPECT_EQ(screen.row_text(1).substr(0, 7), U"before ");
  }
  expect_rows(screen, reference(show_title_screen, 1), 1, 17, size.top);
  expect_prompt_below(pane, screen, size.top + 16);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TmuxSizeTest,
                         ::testing::Values(Size{60, 20, 1}, Size{100, 40, 2}),
                         [](const ::testing::TestParamInfo<Size>& p) { return name_of(p.param); });

}  // namespace
}  // namespace doorweft
