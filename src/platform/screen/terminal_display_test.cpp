#include "platform/screen/terminal_display.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screens.h"
#include "support/escaped_text.h"
#include "support/terminal_emulator.h"

namespace doorweft {
namespace {

using testing::TerminalEmulator;

ByteString bytes(const std::string& s) { return ByteString(std::string_view(s)); }
std::u32string wide(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// A console device whose display is rendered by a TerminalDisplay into an
// emulated terminal, as the real device renders into a real one. The console
// may be told it starts elsewhere than home, to reach its other paths; the
// console's first row is drawn where the terminal's cursor stands.
class RenderedDevice : public ConsoleDevice {
 public:
  explicit RenderedDevice(TerminalShape shape, int console_row = 1)
      : terminal(shape.rows, shape.columns), shape_(shape), row_(console_row) {}

  ConsoleStart start() override {
    screen.place_cursor(row_, 1);
    renderer = std::make_unique<TerminalDisplay>(screen, shape_);
    scrolls_ = std::make_unique<testing::ScrollCounter>(screen, *renderer);
    start_terminal_row_ = terminal.cursor_row();
    start_scrolled_ = terminal.scrolled();
    return ConsoleStart{true, true, row_, 1};
  }
  void take_whole_display() override { renderer->take_whole_display(); }
  Display& display() override { return screen; }
  void show_changes() override {
    renderer->show_changes();
    pass_on();
  }
  void ring_bell() override {
    renderer->bell();
    pass_on();
  }
  void write_standard_output(std::string_view) override { ADD_FAILURE() << "not redirected"; }
  void wait_for_key() override {}
  void finish() override {
    renderer->restore();
    pass_on();
  }
  void pass_on() {
    const std::string out = renderer->take_output();
    sent += out;
    terminal.feed(out);
  }
  // terminal row = console row + offset()
  int offset() const {
    if (!renderer->draws_relative()) return renderer->row_offset();
    return start_terminal_row_ - row_ - (terminal.scrolled() - start_scrolled_) + scrolls_->scrolls;
  }
  void expect_terminal_shows_display() const {
    testing::expect_shows_display(terminal, screen, offset(), renderer->draws_relative());
    EXPECT_TRUE(terminal.strays().empty()) << "stray: " << terminal.strays().front();
  }

  Display screen{25, 80};
  std::unique_ptr<TerminalDisplay> renderer;
  TerminalEmulator terminal;
  std::string sent;

 private:
  TerminalShape shape_;
  int row_;
  std::unique_ptr<testing::ScrollCounter> scrolls_;
  int start_terminal_row_ = 1;
  int start_scrolled_ = 0;
};

// Random console work, of every kind, checked against the terminal after
// each operation.
void run_random_session(RenderedDevice& device, unsigned seed) {
  Console console(device);
  console.start_console();
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 300; ++step) {
    switch (pick(6)) {
      case 0:
        console.set_colors(pick(32), pick(16));
        break;
      case 1:
        if (pick(8) == 0) console.clear_screen();
        break;
      default: {
        std::string text;
        const int length = pick(4) == 0 ? pick(120) : pick(12);
        for (int i = 0; i < length; ++i) {
          text.push_back(static_cast<char>(pick(3) == 0 ? pick(256) : 'a' + pick(26)));
        }
        if (pick(2) == 0) {
          console.write_text_line(bytes(text));
        } else {
          console.write_text(bytes(text));
        }
      }
    }
    device.expect_terminal_shows_display();
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after step " << step << " of seed " << seed;
      return;
    }
  }
  console.finish_console();
  device.expect_terminal_shows_display();
}

struct SessionCase {
  int rows, columns, console_row;
};

std::string name_of(const SessionCase& c) {
  return std::to_string(c.columns) + "x" + std::to_string(c.rows) + "From" + std::to_string(c.console_row);
}
void PrintTo(const SessionCase& c, std::ostream* out) { *out << name_of(c); }

class RandomSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(RandomSessionTest, TerminalShowsTheDisplayAtAllTimes) {
  const SessionCase c = GetParam();
  for (unsigned seed = 1; seed <= 4; ++seed) {
    RenderedDevice device(TerminalShape{c.rows, c.columns, true}, c.console_row);
    run_random_session(device, seed);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RandomSessionTest,
                         ::testing::Values(SessionCase{25, 80, 1}, SessionCase{25, 80, 25},
                                           SessionCase{40, 100, 12}, SessionCase{20, 60, 20},
                                           SessionCase{24, 80, 24}),
                         [](const ::testing::TestParamInfo<SessionCase>& p) { return name_of(p.param); });

TEST(TerminalDisplay, TitleScreenFillsTheTerminalCellForCell) {
  RenderedDevice device(TerminalShape{25, 80, true}, 9);
  Console console(device);
  console.start_console();
  show_title_screen(console);
  device.expect_terminal_shows_display();
  // After the clear every cell is known, so the check covered all 2000.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_TRUE(device.screen.known(row, column));
  }
}

// The least a terminal must receive for what the display shows: each row's
// text from its first to its last visible glyph, one placement where a row
// starts and one colour change where the colour changes.
std::size_t least_bytes(const Display& display) {
  std::size_t total = 0;
  int colour = -1;
  for (int row = 1; row <= display.rows(); ++row) {
    int first = 0;
    int last = 0;
    for (int column = 1; column <= display.columns(); ++column) {
      if (display.cell(row, column).glyph != ' ') {
        if (first == 0) first = column;
        last = column;
      }
    }
    if (first == 0) continue;
    total += ("\x1b[" + std::to_string(row) + ";" + std::to_string(first) + "H").size();
    for (int column = first; column <= last; ++column) {
      const Cell& cell = display.cell(row, column);
      if (cell.glyph == ' ') continue;
      if (cell.attribute != colour) total += std::string("\x1b[95m").size();
      colour = cell.attribute;
    }
    total += static_cast<std::size_t>(last - first + 1);
  }
  return total;
}

TEST(TerminalDisplay, TitleScreenCostsLittleMoreThanItsText) {
  RenderedDevice device(TerminalShape{25, 80, true});
  Console console(device);
  console.start_console();
  show_title_screen(console);
  const std::size_t least = least_bytes(device.screen);
  const std::size_t sent = device.sent.size();
  std::cout << "title screen: " << sent << " bytes sent, least " << least << " (ratio "
            << static_cast<double>(sent) / static_cast<double>(least) << ")\n";
  EXPECT_LE(static_cast<double>(sent), 1.5 * static_cast<double>(least));
}

// Direct output leaves the cursor in sight, and the terminal's cursor follows
// it: after a glyph written under it and a backspace (it is back where it
// was), and after a carriage return alone (nothing is painted). The same
// holds on a short terminal's last row.
TEST(TerminalDisplay, VisibleCursorFollowsDirectOutput) {
  const struct {
    int rows, line_feeds_first, terminal_row;
  } cases[] = {{25, 0, 1}, {10, 30, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    RenderedDevice device(TerminalShape{c.rows, 80, true});
    Console console(device);
    console.start_console();
    console.direct_output(std::string(static_cast<std::size_t>(c.line_feeds_first), '\n') + "ab");
    for (const char* bytes : {"x\b", "\r"}) {
      SCOPED_TRACE(testing::escaped(bytes));
      console.direct_output(bytes);
      device.expect_terminal_shows_display();
      EXPECT_TRUE(device.screen.cursor_visible());
      testing::expect_cursor_as_display(device.terminal, device.screen, device.offset());
    }
    EXPECT_EQ(device.terminal.cursor_row(), c.terminal_row);
  }
}

TEST(TerminalDisplay, EscapesInTextShowAsGlyphs) {
  RenderedDevice device(TerminalShape{25, 80, true});
  Console console(device);
  console.start_console();
  console.write_text("\x1b[31mRED\x1b]0;owned\x1b\\\x1b[2J\x9b" "2J");
  device.expect_terminal_shows_display();
  EXPECT_EQ(device.terminal.row_text(1).substr(0, 20), U"←[31mRED←]0;owned←\\←");
  EXPECT_EQ(device.terminal.cell(1, 24).glyph, U'¢');
  EXPECT_EQ(device.terminal.bells(), 0);
}

// In both ways of drawing. A blue background, so that every cell is sent.
TEST(TerminalDisplay, OutsideUtf8NoByteOfTheTextActsOnTheTerminal) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "the display taken whole" : "drawn relative to the cursor");
    Display display(25, 80);
    TerminalDisplay renderer(display, TerminalShape{25, 80, false});
    if (whole) renderer.take_whole_display();
    for (int byte = 0; byte < 256; ++byte) {
      display.put(1 + byte / 80, 1 + byte % 80, Cell{static_cast<std::uint8_t>(byte), 0x17});
    }
    renderer.show_changes();
    const std::string out = renderer.take_output();
    // Take away our own sequences and row moves; nothing that acts may remain.
    std::size_t i = 0;
    std::size_t glyphs = 0;
    while (i < out.size()) {
      if (out[i] == '\x1b') {
        ASSERT_EQ(out[i + 1], '[');
        i += 2;
        while (i < out.size() && (std::isdigit(static_cast<unsigned char>(out[i])) || out[i] == ';' ||
                                  out[i] == '?')) {
          ++i;
        }
        ASSERT_NE(std::string("HmJKCrhl").find(out[i]), std::string::npos) << out[i];
        ++i;
        continue;
      }
      const auto byte = static_cast<unsigned char>(out[i]);
      if (byte == '\r' || byte == '\n') {
        ++i;
        continue;
      }
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0)) << int{byte};
      ++glyphs;
      ++i;
    }
    EXPECT_EQ(glyphs, 256u);
  }
}

TEST(TerminalDisplay, NarrowTerminalShowsTheLeftColumnsWithoutWrapping) {
  RenderedDevice device(TerminalShape{25, 60, true});
  Console console(device);
  console.start_console();
  show_title_screen(console);
  console.write_text_line(bytes(std::string(79, 'w')));
  device.expect_terminal_shows_display();
  EXPECT_EQ(device.terminal.row_text(1), std::u32string(60, U'='));
  EXPECT_EQ(device.terminal.row_text(2), std::u32string(60, U' '));
  EXPECT_EQ(device.terminal.row_text(7), std::u32string(60, U' '));
  EXPECT_EQ(device.terminal.row_text(18), std::u32string(60, U'w'));
  EXPECT_EQ(device.terminal.row_text(19), std::u32string(60, U' '));
}

TEST(TerminalDisplay, ShortTerminalFollowsTheCursor) {
  RenderedDevice device(TerminalShape{10, 80, true});
  Console console(device);
  console.start_console();
  for (int line = 1; line <= 30; ++line) console.write_text_line(bytes("line " + std::to_string(line)));
  device.expect_terminal_shows_display();
  // Rows 1-24 scroll; the console's cursor is on row 24, the terminal's last.
  EXPECT_EQ(device.terminal.row_text(9).substr(0, 7), U"line 30");
  EXPECT_EQ(device.terminal.row_text(1).substr(0, 7), U"line 22");
}

// Whatever the shell left on the terminal, and wherever its cursor was, is
// cleared by our first drawing: the console owns the top 25 rows.
void feed_shell_history(TerminalEmulator& terminal) {
  for (int line = 1; line <= terminal.rows() + 5; ++line) {
    terminal.feed("\x1b[33mshell " + std::to_string(line) + "\r\n");
  }
  terminal.feed("$ ");
}

bool shows_shell_history(const TerminalEmulator& terminal) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    const std::u32string text = terminal.row_text(row);
    if (text.find(U"shell") != std::u32string::npos || text.find(U"$") != std::u32string::npos) {
      return true;
    }
  }
  return false;
}

TEST(TerminalDisplay, TallTerminalIsClearedAndShowsTheConsoleInItsTopRows) {
  RenderedDevice device(TerminalShape{40, 80, true});
  feed_shell_history(device.terminal);
  Console console(device);
  console.start_console();
  show_title_screen(console);
  console.finish_console();
  device.expect_terminal_shows_display();
  EXPECT_FALSE(shows_shell_history(device.terminal));
  EXPECT_EQ(device.terminal.row_text(1), std::u32string(80, U'='));
  EXPECT_EQ(device.terminal.row_text(17), std::u32string(80, U'='));
  EXPECT_EQ(device.terminal.cell(30, 1).background, -1);
  EXPECT_EQ(device.terminal.cursor_row(), 18);
}

// The shell's lines, then its cursor on the row below them at column 1.
void feed_shell_lines(TerminalEmulator& terminal, int lines) {
  for (int line = 1; line <= lines; ++line) terminal.feed("shell " + std::to_string(line) + "\r\n");
}

struct UsageCase {
  int rows;
  int shell_lines;  // the cursor starts on the row below them, or on the last row
};

// The usage screen starts on the cursor's row and leaves everything above
// it alone; on the last row the terminal scrolls, as it does for a shell.
TEST(TerminalDisplay, UsageScreenStandsBelowTheCommandLine) {
  const UsageCase cases[] = {{24, 0},  {24, 11}, {24, 30}, {25, 0}, {25, 12},
                             {25, 30}, {40, 0},  {40, 20}, {40, 60}};
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows after " + std::to_string(c.shell_lines) + " shell lines");
    RenderedDevice device(TerminalShape{c.rows, 80, true});
    feed_shell_lines(device.terminal, c.shell_lines);
    const int start = device.terminal.cursor_row();
    const int scrolled_before = device.terminal.scrolled();
    Console console(device);
    console.start_console();
    show_usage_screen(console);
    console.finish_console();
    EXPECT_TRUE(device.terminal.strays().empty());
    EXPECT_EQ(device.sent.find("\x1b[H"), std::string::npos) << "placed absolutely";
    EXPECT_EQ(device.sent.find("J"), std::string::npos) << "erased";
    // The prompt's row is four below the start, where the terminal has one.
    const int shift = std::max(0, start + 4 - c.rows);
    EXPECT_EQ(device.terminal.scrolled() - scrolled_before, shift);
    for (int line = 1; line <= c.shell_lines; ++line) {
      const int row = start - 1 - (c.shell_lines - line) - shift;
      if (row < 1) continue;
      const std::u32string text = U"shell " + wide(std::to_string(line)) + U" ";
      EXPECT_EQ(device.terminal.row_text(row).substr(0, text.size()), text) << "row " << row;
    }
    EXPECT_EQ(device.terminal.row_text(start - shift), std::u32string(80, U' '));
    EXPECT_EQ(device.terminal.row_text(start + 1 - shift).substr(0, 47),
              U"You must specify the name of the (*.CFG) file! ");
    EXPECT_EQ(device.terminal.cell(start + 1 - shift, 1).foreground, 13);
    EXPECT_EQ(device.terminal.row_text(start + 2 - shift).substr(0, 26), U"Ex: DOORWEFT DOORWEFT.CFG ");
    EXPECT_EQ(device.terminal.row_text(start + 3 - shift), std::u32string(80, U' '));
    EXPECT_EQ(device.terminal.bells(), 2);
    EXPECT_EQ(device.terminal.cursor_row(), start + 4 - shift);
    EXPECT_EQ(device.terminal.cursor_column(), 1);
    EXPECT_TRUE(device.terminal.cursor_visible());
    EXPECT_TRUE(device.terminal.pen_is_default());
  }
}

// A terminal that drops what a clear erases still has the shell's lines in
// its scrollback, in order, once the title screen has cleared it.
TEST(TerminalDisplay, TitleScreenScrollsTheShellsLinesIntoTheScrollback) {
  for (const int rows : {10, 25, 40}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    RenderedDevice device(TerminalShape{rows, 80, true});
    feed_shell_lines(device.terminal, 5);
    Console console(device);
    console.start_console();
    console.write_text_line("message");
    show_title_screen(console);
    console.finish_console();
    // A short terminal scrolls the title's top rows after them.
    std::vector<std::u32string> lines;
    for (const std::u32string& row : device.terminal.history()) {
      if (row != std::u32string(80, U' ') && lines.size() < 6) lines.push_back(row.substr(0, 8));
    }
    const std::vector<std::u32string> expected{U"shell 1 ", U"shell 2 ", U"shell 3 ", U"shell 4 ",
                                               U"shell 5 ", U"message "};
    EXPECT_EQ(lines, expected);
    device.expect_terminal_shows_display();
  }
}

// Only the text goes out, in order, with CR LF line ends and the bells: not
// one escape sequence, whatever the console does.
TEST(TerminalDisplay, DumbTerminalGetsPlainText) {
  RenderedDevice device(TerminalShape{25, 80, true, false, false});
  Console console(device);
  console.start_console();
  show_usage_screen(console);
  show_title_screen(console);
  console.set_colors(12, 1);
  console.write_text_line("*** message");
  console.write_text("\v\x1e\x1d" "abc\f");
  console.finish_console();
  EXPECT_EQ(device.sent.find('\x1b'), std::string::npos) << testing::escaped(device.sent);
  EXPECT_EQ(device.sent.find('\x18'), std::string::npos);
  for (std::size_t at = device.sent.find('\n'); at != std::string::npos; at = device.sent.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(device.sent[at - 1], '\r') << "a line feed alone at byte " << at;
  }
  EXPECT_EQ(device.terminal.bells(), 2);
  const std::string& sent = device.sent;
  const std::size_t usage = sent.find("You must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG");
  const std::size_t title = sent.find(std::string(20, ' ') + "DOORWEFT  --  Version 1.0  --  00/00/00\r\n");
  const std::size_t message = sent.find("*** message\r\n");
  EXPECT_NE(usage, std::string::npos);
  EXPECT_LT(usage, title);
  EXPECT_NE(title, std::string::npos);
  EXPECT_LT(title, message);
  EXPECT_NE(message, std::string::npos);
  EXPECT_EQ(device.terminal.cursor_column(), 1);
}

// Placed as usual, but never a colour: no SGR at all.
TEST(TerminalDisplay, WithoutColourCellsArePlacedButNeverColoured) {
  RenderedDevice device(TerminalShape{25, 80, true, true, false});
  Console console(device);
  console.start_console();
  show_title_screen(console);
  console.set_colors(12, 1);
  console.write_text_line("*** message");
  console.finish_console();
  for (std::size_t at = device.sent.find('\x1b'); at != std::string::npos; at = device.sent.find('\x1b', at + 1)) {
    const std::size_t end = device.sent.find_first_not_of("[0123456789;?", at + 1);
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(device.sent[end], 'm') << testing::escaped(device.sent.substr(at, end + 1 - at));
  }
  EXPECT_NE(device.sent.find("\x1b[4;21HDOORWEFT"), std::string::npos);
  EXPECT_TRUE(device.terminal.strays().empty());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(device.terminal.cell(row, column).foreground, -1) << row << ", " << column;
      ASSERT_EQ(device.terminal.cell(row, column).background, -1) << row << ", " << column;
    }
  }
  EXPECT_EQ(device.terminal.row_text(18).substr(0, 11), U"*** message");
}

// Nothing is known of the terminal after the shell had it, not even where
// its cursor is: the first row drawn again may be the cursor's own.
TEST(TerminalDisplay, TakenAgainAfterAStopItClearsAndDrawsEverythingAgain) {
  const struct {
    const char* name;
    void (*draw)(Console&);
  } screens[] = {
      {"title screen", [](Console& c) { show_title_screen(c); }},
      {"text on the cursor's row below a blank one",
       [](Console& c) {
         c.write_text_line("");
         c.write_text("abc");
       }},
  };
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.name);
    RenderedDevice device(TerminalShape{25, 80, true});
    Console console(device);
    console.start_console();
    screen.draw(console);
    device.show_changes();
    // The stop restores the terminal; the shell writes on it meanwhile.
    device.terminal.feed(device.renderer->restore_bytes());
    feed_shell_history(device.terminal);
    device.renderer->take_again();
    const std::size_t taken_again = device.sent.size();
    device.show_changes();
    device.expect_terminal_shows_display();
    EXPECT_FALSE(shows_shell_history(device.terminal));
    EXPECT_FALSE(device.terminal.cursor_visible());
    EXPECT_TRUE(device.terminal.strays().empty());
    // The stop's restore bytes reset the margins; none were set since.
    console.finish_console();
    EXPECT_EQ(device.sent.find("\x1b[r", taken_again), std::string::npos) << testing::escaped(device.sent);
  }
}

struct RestoreCase {
  const char* name;
  std::string last_text;  // written after the title screen, with no line end
  int prompt_row;
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreTest, PromptGetsAFreshRowBelowOurOutput) {
  const RestoreCase c = GetParam();
  RenderedDevice device(TerminalShape{25, 80, true});
  Console console(device);
  console.start_console();
  show_title_screen(console);
  console.write_text(bytes(c.last_text));
  console.finish_console();
  EXPECT_TRUE(device.terminal.cursor_visible());
  EXPECT_TRUE(device.terminal.pen_is_default());
  EXPECT_FALSE(device.terminal.has_scroll_region());
  EXPECT_EQ(device.terminal.cursor_row(), c.prompt_row);
  EXPECT_EQ(device.terminal.cursor_column(), 1);
  // With room for the prompt on the screen, nothing of ours scrolls away.
  device.expect_terminal_shows_display();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RestoreTest,
    ::testing::Values(RestoreCase{"AfterALineEnd", "message\r", 19},
                      RestoreCase{"InsideALine", "message", 19},
                      RestoreCase{"AfterTheCursorWentHome", "\v", 18},
                      RestoreCase{"AfterScrolling", std::string(10, '\n') + "x\n", 24},
                      RestoreCase{"OnTheLastRow", std::string(7, '\n') + "\x1f" + "x", 25}),
    [](const ::testing::TestParamInfo<RestoreCase>& p) { return std::string(p.param.name); });

TEST(TerminalDisplay, RestoreBytesCancelAHalfSentSequence) {
  RenderedDevice device(TerminalShape{25, 80, true});
  Console console(device);
  console.start_console();
  show_title_screen(console);
  console.write_text(bytes(std::string(30, '\n')));
  device.terminal.feed("\x1b[3");
  device.terminal.feed(device.renderer->restore_bytes());
  EXPECT_TRUE(device.terminal.strays().empty());
  EXPECT_TRUE(device.terminal.cursor_visible());
  EXPECT_TRUE(device.terminal.pen_is_default());
  EXPECT_FALSE(device.terminal.has_scroll_region());
  EXPECT_EQ(device.terminal.cursor_row(), 24);
}

TEST(TerminalDisplay, NothingShownMeansNothingToRestore) {
  Display display(25, 80);
  display.place_cursor(3, 9);
  TerminalDisplay renderer(display, TerminalShape{25, 80, true});
  renderer.show_changes();
  renderer.bell();
  renderer.restore();
  EXPECT_EQ(renderer.take_output(), "\a");
  EXPECT_EQ(renderer.restore_bytes(), "");
}

}  // namespace
}  // namespace doorweft
