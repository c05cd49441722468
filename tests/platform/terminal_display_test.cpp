/*
 * Checks the renderer by its effect: the bytes it sends go into an emulated terminal, whose cells
 * are then compared with the Display they came from. A Console draws on the Display and calls its
 * device; the device has the TerminalDisplay turn the changes into bytes, keeps a copy in sent and
 * feeds them to the emulator. The device makes its renderer in start(), so start_console() has to
 * come before drawing or finishing. A few tests go without the console and check the glyph tables,
 * or the renderer on a bare Display.
 */
#include "platform/terminal_display.h"

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <random>
#include <set>
#include <string>

#include "console/console.h"
#include "console/screens.h"
#include "platform/cp437.h"
#include "support/escaped_text.h"
#include "support/terminal_emulator.h"

namespace doorweft {
namespace {

using testing::TerminalEmulator;

// The view carries the length, so a zero byte in random text does not cut it short as it would in
// a C string.
ByteString bytes(const std::string& s) { return ByteString(std::string_view(s)); }

// A console device whose display is rendered by a TerminalDisplay into an
// emulated terminal, as the real device renders into a real one. The console
// may be told it starts elsewhere than home, to reach its other paths.
class RenderedDevice : public ConsoleDevice {
 public:
  // The terminal is built from the parameter, not from shape_, which is declared later and has no
  // value yet at that point.
  explicit RenderedDevice(TerminalShape shape, int console_row = 1)
      : terminal(shape.rows, shape.columns), shape_(shape), row_(console_row) {}

  ConsoleStart start() override {
    // The display's cursor has to agree with the row reported to the console below; both come from
    // row_.
    screen.place_cursor(row_, 1);
    renderer = std::make_unique<TerminalDisplay>(screen, shape_);
    return ConsoleStart{true, true, row_, 1};
  }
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
    renderer->give_back();
    pass_on();
  }
  // Both copies get the same bytes, so a test can look at the sequences in sent and at their
  // effect in terminal. What a test feeds to the terminal directly, such as shell text, is not in
  // sent.
  void pass_on() {
    const std::string out = renderer->take_output();
    sent += out;
    terminal.feed(out);
  }
  void expect_terminal_shows_display() const {
    // On a terminal shorter than the display the two rows differ by the renderer's offset, so the
    // comparison needs it.
    testing::expect_shows_display(terminal, screen, renderer->row_offset());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(terminal.strays().empty()) << "stray: " << terminal.strays().front();
  }

  // Declared before the renderer, which is built over it, so that it is destroyed after the
  // renderer.
  Display screen{25, 80};
  // Null until start() has run.
  std::unique_ptr<TerminalDisplay> renderer;
  TerminalEmulator terminal;
  std::string sent;

 private:
  TerminalShape shape_;
  int row_;
};

TEST(Cp437, SymbolGlyphsOfTheControlCodes) {
  struct Glyph {
    std::uint8_t byte;
    char32_t shown;
  };
  for (const Glyph g : {Glyph{0, U' '}, Glyph{1, U'☺'}, Glyph{7, U'•'}, Glyph{10, U'◙'},
                        Glyph{13, U'♪'}, Glyph{27, U'←'}, Glyph{31, U'▼'}, Glyph{'A', U'A'},
                        Glyph{127, U'⌂'}, Glyph{0x80, U'Ç'}, Glyph{0xB0, U'░'},
                        Glyph{0xC9, U'╔'}, Glyph{0xE1, U'ß'}, Glyph{0xFE, U'■'},
                        Glyph{0xFF, U'\u00A0'}}) {
    // Compared as numbers, so that a failure prints code points.
    EXPECT_EQ(static_cast<std::uint32_t>(cp437_to_unicode(g.byte)), static_cast<std::uint32_t>(g.shown))
        << "byte " << int{g.byte};
  }
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shows as a space, just as byte 32 does. The other 255 have to
  // differ from each other, which the size of the set proves.
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0)) << byte;
    seen.insert(glyph);
  }
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, RawBytesNeverActAsControls) {
  for (int byte = 0; byte < 256; ++byte) {
    // Outside UTF-8 the bytes 0x80 to 0x9F can be controls too: 0x9B alone may start a sequence,
    // like ESC and a bracket. Unlike above, bytes may share a substitute here.
    const auto shown = static_cast<unsigned char>(raw_glyph(static_cast<std::uint8_t>(byte)));
    EXPECT_TRUE(shown >= 0x20 && shown != 0x7F && (shown < 0x80 || shown >= 0xA0)) << byte;
  }
}

// Random console work, of every kind, checked against the terminal after
// each operation.
void run_random_session(RenderedDevice& device, unsigned seed) {
  Console console(device);
  console.start_console();
  std::mt19937 random(seed);
  // Gives 0 to n - 1; n must be positive. The standard fixes the output of mt19937 but not that of
  // its distributions, so with a plain remainder a seed replays the same session with every
  // library.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 300; ++step) {
    switch (pick(6)) {
      case 0:
        // Foregrounds from 16 up are the blinking ones: 20 is 4 with blinking.
        console.set_colors(pick(32), pick(16));
        break;
      case 1:
        // One step in 48 clears, about six in a session, so that long stretches of text build up
        // and scroll in between.
        if (pick(8) == 0) console.clear_screen();
        break;
      default: {
        std::string text;
        // Three texts in four are under 12 bytes, possibly empty; the rest run to 119, long enough
        // to pass the end of an 80-column row.
        const int length = pick(4) == 0 ? pick(120) : pick(12);
        for (int i = 0; i < length; ++i) {
          // One byte in three is drawn from all 256, which brings in the codes that move the
          // cursor.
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
    // Stops at the first difference, since later ones would mostly repeat it. The step and the
    // seed are enough to replay it.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "after step " << step << " of seed " << seed;
      return;
    }
  }
  console.finish_console();
  // Giving the terminal back must not disturb what is on it either.
  device.expect_terminal_shows_display();
}

struct SessionCase {
  int rows, columns, console_row;
};

std::string name_of(const SessionCase& c) {
  // Test names may hold only letters, digits and underscores, and must differ within a suite: 25
  // rows, 80 columns and row 1 give "80x25From1".
  return std::to_string(c.columns) + "x" + std::to_string(c.rows) + "From" + std::to_string(c.console_row);
}
// GoogleTest finds this through the namespace of SessionCase; without it a failure would print the
// raw bytes of the struct.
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

// Terminals of the display's own size, larger both ways, smaller both ways, and one row short,
// with the console starting at the top, in the middle or on the last row.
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
  // Equals no attribute, so the first glyph pays for a colour change.
  int colour = -1;
  for (int row = 1; row <= display.rows(); ++row) {
    // Columns count from 1, so 0 means that no glyph was seen; such a row costs nothing.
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
      // A space shows no foreground, so its attribute does not count as a change. The space itself
      // is paid for below, as one byte.
      if (cell.glyph == ' ') continue;
      if (cell.attribute != colour) total += std::string("\x1b[95m").size();
      colour = cell.attribute;
    }
    // The title's row 8 holds 21 characters from column 30 to 50 in a new colour: 7 bytes of
    // placement, 5 of colour and 21 of text make 33.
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
  // Taken before finish_console(), so the bytes that give the terminal back are not counted.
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
  // Thirty line feeds take the cursor well below ten rows, so the short terminal scrolls along and
  // keeps it on row 10.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    RenderedDevice device(TerminalShape{c.rows, 80, true});
    Console console(device);
    console.start_console();
    console.direct_output(std::string(static_cast<std::size_t>(c.line_feeds_first), '\n') + "ab");
    // After "ab" the cursor is in column 3. The x leaves the terminal's cursor in column 4 while
    // the display's is back in 3, so a move is due although the display's cursor ends where it
    // began.
    for (const char* bytes : {"x\b", "\r"}) {
      SCOPED_TRACE(testing::escaped(bytes));
      console.direct_output(bytes);
      device.expect_terminal_shows_display();
      EXPECT_TRUE(device.screen.cursor_visible());
      testing::expect_cursor_as_display(device.terminal, device.screen, device.renderer->row_offset());
    }
    EXPECT_EQ(device.terminal.cursor_row(), c.terminal_row);
  }
}

TEST(TerminalDisplay, EscapesInTextShowAsGlyphs) {
  RenderedDevice device(TerminalShape{25, 80, true});
  Console console(device);
  console.start_console();
  // The literal is split because a hex escape takes every hex digit that follows: the 2 would
  // become part of \x9b.
  console.write_text("\x1b[31mRED\x1b]0;owned\x1b\\\x1b[2J\x9b" "2J");
  device.expect_terminal_shows_display();
  // These are the first 20 cells; "[2J" takes columns 21 to 23, which puts byte 0x9B in column 24.
  EXPECT_EQ(device.terminal.row_text(1).substr(0, 20), U"←[31mRED←]0;owned←\\←");
  EXPECT_EQ(device.terminal.cell(1, 24).glyph, U'¢');
  EXPECT_EQ(device.terminal.bells(), 0);
}

TEST(TerminalDisplay, OutsideUtf8NoByteOfTheTextActsOnTheTerminal) {
  Display display(25, 80);
  TerminalDisplay renderer(display, TerminalShape{25, 80, false});
  for (int byte = 0; byte < 256; ++byte) {
    // Put straight on the display, since the console would act on some of these bytes. Eighty go
    // on a row: byte 255 lands on row 4, column 16.
    display.put(1 + byte / 80, 1 + byte % 80, Cell{static_cast<std::uint8_t>(byte), 0x07});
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
      // If the output ends inside a sequence, out[i] is the string's closing zero, which is not in
      // the list, so the check fails.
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
  // The loop passes over CR and LF as row moves. Had byte 10 or 13 of the text been sent as it is,
  // the count would fall short.
  EXPECT_EQ(glyphs, 256u);
}

TEST(TerminalDisplay, NarrowTerminalShowsTheLeftColumnsWithoutWrapping) {
  RenderedDevice device(TerminalShape{25, 60, true});
  Console console(device);
  console.start_console();
  show_title_screen(console);
  console.write_text_line(bytes(std::string(79, 'w')));
  device.expect_terminal_shows_display();
  EXPECT_EQ(device.terminal.row_text(1), std::u32string(60, U'='));
  // Had the 80-column rule wrapped, its last 20 characters would be here. Row 19 below does the
  // same for the 79 letters on row 18.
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
  // More lines than rows, so every row above the prompt holds shell text. The colour is never
  // reset, so our drawing also starts with a foreign pen.
  for (int line = 1; line <= terminal.rows() + 5; ++line) {
    terminal.feed("\x1b[33mshell " + std::to_string(line) + "\r\n");
  }
  terminal.feed("$ ");
}

bool shows_shell_history(const TerminalEmulator& terminal) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    const std::u32string text = terminal.row_text(row);
    // Neither text occurs on the screens drawn in these tests, so a match can only be a leftover.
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
  // Row 30 is below the console's 25 rows and must not take a background from us.
  EXPECT_EQ(device.terminal.cell(30, 1).background, -1);
  EXPECT_EQ(device.terminal.cursor_row(), 18);
}

TEST(TerminalDisplay, UsageScreenStartsAtTheTopOfTheClearedTerminal) {
  RenderedDevice device(TerminalShape{25, 80, true});
  feed_shell_history(device.terminal);
  Console console(device);
  console.start_console();
  show_usage_screen(console);
  console.finish_console();
  EXPECT_TRUE(device.terminal.strays().empty());
  EXPECT_FALSE(shows_shell_history(device.terminal));
  EXPECT_EQ(device.terminal.row_text(1), std::u32string(80, U' '));
  EXPECT_EQ(device.terminal.row_text(2).substr(0, 8), U"You must");
  EXPECT_EQ(device.terminal.row_text(3).substr(0, 3), U"Ex:");
  EXPECT_EQ(device.terminal.bells(), 2);
  // The text ends on row 3, but the prompt goes to the row where the screen left the cursor.
  EXPECT_EQ(device.terminal.cursor_row(), 5);
  EXPECT_TRUE(device.terminal.pen_is_default());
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
    // The stop gives the terminal back; the shell writes on it meanwhile.
    device.terminal.feed(device.renderer->emergency_give_back());
    feed_shell_history(device.terminal);
    // Has to come before the next show_changes(), which would otherwise send only what changed
    // since the last drawing.
    device.renderer->take_again();
    const std::size_t taken_again = device.sent.size();
    device.show_changes();
    device.expect_terminal_shows_display();
    EXPECT_FALSE(shows_shell_history(device.terminal));
    EXPECT_FALSE(device.terminal.cursor_visible());
    EXPECT_TRUE(device.terminal.strays().empty());
    // The stop's give-back reset the margins; none were set since.
    console.finish_console();
    EXPECT_EQ(device.sent.find("\x1b[r", taken_again), std::string::npos) << testing::escaped(device.sent);
  }
}

struct GiveBackCase {
  const char* name;
  std::string last_text;  // written after the title screen, with no line end
  int prompt_row;
};

void PrintTo(const GiveBackCase& c, std::ostream* out) { *out << c.name; }

class GiveBackTest : public ::testing::TestWithParam<GiveBackCase> {};

TEST_P(GiveBackTest, PromptGetsAFreshRowBelowOurOutput) {
  const GiveBackCase c = GetParam();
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

// The title leaves the cursor on row 18. "message" ends there and needs a fresh row, 19, where its
// line end would have put the cursor anyway. After "\v" the prompt goes just below the rule on row
// 17. Of ten line feeds six reach row 24 and four scroll; the one after x scrolls again, leaving x
// on row 23 and row 24 free.
INSTANTIATE_TEST_SUITE_P(
    Ends, GiveBackTest,
    ::testing::Values(GiveBackCase{"AfterALineEnd", "message\r", 19},
                      GiveBackCase{"InsideALine", "message", 19},
                      GiveBackCase{"AfterTheCursorWentHome", "\v", 18},
                      GiveBackCase{"AfterScrolling", std::string(10, '\n') + "x\n", 24},
                      GiveBackCase{"OnTheLastRow", std::string(7, '\n') + "\x1f" + "x", 25}),
    [](const ::testing::TestParamInfo<GiveBackCase>& p) { return std::string(p.param.name); });

TEST(TerminalDisplay, EmergencyGiveBackCancelsAHalfSentSequence) {
  RenderedDevice device(TerminalShape{25, 80, true});
  Console console(device);
  console.start_console();
  show_title_screen(console);
  // Six line feeds reach row 24 and the other 24 scroll, so the margins are set when the stop
  // comes.
  console.write_text(bytes(std::string(30, '\n')));
  // A sequence cut off in the middle: unless it is cancelled, the terminal reads the next bytes as
  // the rest of it.
  device.terminal.feed("\x1b[3");
  device.terminal.feed(device.renderer->emergency_give_back());
  EXPECT_TRUE(device.terminal.strays().empty());
  EXPECT_TRUE(device.terminal.cursor_visible());
  EXPECT_TRUE(device.terminal.pen_is_default());
  EXPECT_FALSE(device.terminal.has_scroll_region());
  EXPECT_EQ(device.terminal.cursor_row(), 24);
}

TEST(TerminalDisplay, NothingShownMeansNothingToGiveBack) {
  Display display(25, 80);
  display.place_cursor(3, 9);
  TerminalDisplay renderer(display, TerminalShape{25, 80, true});
  renderer.show_changes();
  renderer.bell();
  renderer.give_back();
  // Placing the cursor changes no cell, so nothing is drawn and the terminal is still the shell's:
  // the bell goes out, but no clear, reset or move.
  EXPECT_EQ(renderer.take_output(), "\a");
  EXPECT_EQ(renderer.emergency_give_back(), "");
}

}  // namespace
}  // namespace doorweft
