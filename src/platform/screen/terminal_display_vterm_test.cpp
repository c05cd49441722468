// The renderer against a second terminal that is none of ours: random console
// sessions rendered by TerminalDisplay go both to libvterm and to the test
// terminal, and after every step both must show the same cells, the same
// cursor and the same bells. A fault shared by the renderer and the test
// terminal (both reading a sequence the same wrong way) shows up here.
#include <gtest/gtest.h>

#if DOORWEFT_HAVE_VTERM

#include <vterm.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screens.h"
#include "platform/screen/cp437.h"
#include "platform/screen/terminal_display.h"
#include "support/terminal_emulator.h"

namespace doorweft {
namespace {

using testing::ScreenCell;
using testing::TerminalEmulator;

class Vterm {
 public:
  Vterm(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Vterm*>(self)->cursor_visible_ = value->boolean != 0;
      return 1;
    };
    callbacks_.bell = [](void* self) {
      ++static_cast<Vterm*>(self)->bells_;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Vterm() { vterm_free(vt_); }
  Vterm(const Vterm&) = delete;
  Vterm& operator=(const Vterm&) = delete;

  void feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  // In the test terminal's terms: ECMA-48 colour numbers, -1 for the default.
  ScreenCell cell(int row, int column) const {
    VTermScreenCell got{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &got);
    ScreenCell cell;
    cell.glyph = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
    cell.foreground = colour(got.fg, VTERM_COLOR_IS_DEFAULT_FG(&got.fg));
    cell.background = colour(got.bg, VTERM_COLOR_IS_DEFAULT_BG(&got.bg));
    cell.blink = got.attrs.blink != 0;
    return cell;
  }
  int cursor_row() const { return cursor().row + 1; }
  int cursor_column() const { return cursor().col + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  static int colour(const VTermColor& c, bool is_default) {
    if (is_default) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;  // -2: an RGB colour, which we never send
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int bells_ = 0;
};

// Records a failure for the first few cells the two terminals show apart.
// A blank's foreground cannot be seen, so blanks are compared by background.
void expect_same_terminal(const Vterm& reference, const TerminalEmulator& ours) {
  int differences = 0;
  for (int row = 1; row <= ours.rows() && differences < 5; ++row) {
    for (int column = 1; column <= ours.columns() && differences < 5; ++column) {
      const ScreenCell want = reference.cell(row, column);
      const ScreenCell& got = ours.cell(row, column);
      const bool same = got.glyph == want.glyph && got.background == want.background &&
                        (want.glyph == U' ' || (got.foreground == want.foreground && got.blink == want.blink));
      if (same) continue;
      ++differences;
      ADD_FAILURE() << "row " << row << ", column " << column << ": libvterm shows U+" << std::hex
                    << static_cast<std::uint32_t>(want.glyph) << std::dec << " in " << want.foreground << " on "
                    << want.background << (want.blink ? " blinking" : "") << ", the test terminal U+" << std::hex
                    << static_cast<std::uint32_t>(got.glyph) << std::dec << " in " << got.foreground << " on "
                    << got.background << (got.blink ? " blinking" : "");
    }
  }
  EXPECT_EQ(ours.cursor_row(), reference.cursor_row());
  EXPECT_EQ(ours.cursor_column(), reference.cursor_column());
  EXPECT_EQ(ours.cursor_visible(), reference.cursor_visible());
  EXPECT_EQ(ours.bells(), reference.bells());
}

// What libvterm shows against the display itself: every known cell on the
// terminal row it maps to, and the cursor where the console has it. This
// holds the renderer to the display without the test terminal in between.
// While the renderer draws relative to the cursor, a black blank may show in
// the terminal's own colours.
void expect_shows_display(const Vterm& terminal, const Display& display, int row_offset, bool relative) {
  int differences = 0;
  for (int row = 1; row <= display.rows() && differences < 5; ++row) {
    const int shown_row = row + row_offset;
    if (shown_row < 1 || shown_row > terminal.rows()) continue;
    for (int column = 1; column <= std::min(display.columns(), terminal.columns()) && differences < 5; ++column) {
      if (!display.known(row, column)) continue;
      const Cell& want = display.cell(row, column);
      const ScreenCell got = terminal.cell(shown_row, column);
      const bool visible = want.glyph != ' ' && want.glyph != 0;
      const int background = testing::ecma_colour_of((want.attribute >> 4) & 7);
      const bool same = static_cast<std::uint32_t>(got.glyph) == static_cast<std::uint32_t>(cp437_to_unicode(want.glyph)) &&
                        (got.background == background ||
                         (relative && !visible && background == 0 && got.background == -1)) &&
                        (!visible || (got.foreground == testing::ecma_colour_of(want.attribute & 15) &&
                                      got.blink == ((want.attribute & 0x80) != 0)));
      if (same) continue;
      ++differences;
      ADD_FAILURE() << "console row " << row << ", column " << column << " (byte " << int{want.glyph}
                    << ", attribute " << int{want.attribute} << ") shows as U+" << std::hex
                    << static_cast<std::uint32_t>(got.glyph) << std::dec << " in " << got.foreground << " on "
                    << got.background << " on terminal row " << shown_row;
    }
  }
  EXPECT_EQ(terminal.cursor_visible(), display.cursor_visible());
  if (display.cursor_visible()) {
    EXPECT_EQ(terminal.cursor_row(), display.cursor_row() + row_offset) << "the cursor's row";
    EXPECT_EQ(terminal.cursor_column(), std::min(display.cursor_column(), terminal.columns()))
        << "the cursor's column";
  }
}

// A console device whose display TerminalDisplay renders into both terminals.
class TwoTerminalDevice : public ConsoleDevice {
 public:
  // The shell's lines on the terminal first: the console starts at home on
  // the row below them, and clears them once it needs the whole display.
  TwoTerminalDevice(int rows, int columns, int shell_lines)
      : reference(rows, columns), ours(rows, columns), shape_{rows, columns, true} {
    std::string history;
    for (int row = 1; row <= shell_lines; ++row) history += "shell line " + std::to_string(row) + "\r\n";
    pass_on(history);
  }

  ConsoleStart start() override {
    screen.place_cursor(1, 1);
    renderer = std::make_unique<TerminalDisplay>(screen, shape_);
    scrolls_ = std::make_unique<testing::ScrollCounter>(screen, *renderer);
    start_terminal_row_ = ours.cursor_row();
    start_scrolled_ = ours.scrolled();
    return ConsoleStart{true, true, 1, 1};
  }
  Display& display() override { return screen; }
  void show_changes() override {
    renderer->show_changes();
    const std::string bytes = renderer->take_output();
    drawn = drawn || !bytes.empty();
    pass_on(bytes);
  }
  void take_whole_display() override { renderer->take_whole_display(); }
  // terminal row = console row + offset()
  int offset() const {
    if (!renderer->draws_relative()) return renderer->row_offset();
    return start_terminal_row_ - 1 - (ours.scrolled() - start_scrolled_) + scrolls_->scrolls;
  }
  void ring_bell() override {
    renderer->bell();
    pass_on(renderer->take_output());
  }
  void write_standard_output(std::string_view) override { ADD_FAILURE() << "not redirected"; }
  void wait_for_key() override {}
  void finish() override {
    renderer->restore();
    pass_on(renderer->take_output());
  }

  Display screen{25, 80};
  std::unique_ptr<TerminalDisplay> renderer;
  // Until the console draws, the terminal is the shell's, left alone.
  bool drawn = false;
  Vterm reference;
  TerminalEmulator ours;

 private:
  void pass_on(const std::string& bytes) {
    reference.feed(bytes);
    ours.feed(bytes);
  }

  TerminalShape shape_;
  std::unique_ptr<testing::ScrollCounter> scrolls_;
  int start_terminal_row_ = 1;
  int start_scrolled_ = 0;
};

ByteString random_text(std::mt19937& random, bool controls) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string text;
  const int length = pick(4) == 0 ? pick(120) : pick(12);
  for (int i = 0; i < length; ++i) {
    const int kind = pick(controls ? 4 : 3);
    text.push_back(static_cast<char>(kind == 0   ? pick(256)
                                     : kind == 3 ? "\r\n\b\a\t\v\x1c\x1d\x1e\x1f"[pick(10)]
                                                 : 'a' + pick(26)));
  }
  return ByteString(std::string_view(text));
}

// Every kind of console work, at random.
void random_step(Console& console, std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  switch (pick(10)) {
    case 0:
      console.set_colors(pick(32), pick(16));
      break;
    case 1:
      if (pick(6) == 0) console.clear_screen();
      break;
    case 2:
      console.direct_output(random_text(random, true).view());
      break;
    case 3:
      if (pick(20) == 0) show_title_screen(console);
      break;
    case 4:
      if (pick(10) == 0) show_usage_screen(console);
      break;
    case 5:
      console.write_text_line(random_text(random, true));
      break;
    case 6:
      console.sound_bell();
      break;
    default:
      console.write_text(random_text(random, pick(3) == 0));
  }
}

struct Shape {
  int rows, columns, shell_lines;
};

std::string name_of(const Shape& shape) {
  return std::to_string(shape.columns) + "x" + std::to_string(shape.rows) + "After" +
         std::to_string(shape.shell_lines) + "ShellLines";
}
void PrintTo(const Shape& shape, std::ostream* out) { *out << name_of(shape); }

class VtermCrossCheck : public ::testing::TestWithParam<Shape> {};

TEST_P(VtermCrossCheck, RandomSessionsShowTheSameCellsInBothTerminals) {
  const Shape shape = GetParam();
  // Steps checked while the renderer drew relative to the shell's cursor.
  int relative_steps = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    TwoTerminalDevice device(shape.rows, shape.columns, shape.shell_lines);
    expect_same_terminal(device.reference, device.ours);
    Console console(device);
    console.start_console();
    std::mt19937 random(seed);
    for (int step = 0; step < 250 && !HasFailure(); ++step) {
      random_step(console, random);
      expect_same_terminal(device.reference, device.ours);
      if (device.drawn) {
        expect_shows_display(device.reference, device.screen, device.offset(), device.renderer->draws_relative());
        if (device.renderer->draws_relative()) ++relative_steps;
      }
      if (HasFailure()) ADD_FAILURE() << "after step " << step << " of seed " << seed;
    }
    console.finish_console();
    expect_same_terminal(device.reference, device.ours);
    EXPECT_TRUE(device.ours.strays().empty()) << "stray: " << device.ours.strays().front();
    if (HasFailure()) return;
  }
  EXPECT_GT(relative_steps, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, VtermCrossCheck,
                         ::testing::Values(Shape{25, 80, 0}, Shape{25, 80, 24}, Shape{24, 80, 23},
                                           Shape{40, 100, 11}, Shape{20, 60, 19}, Shape{10, 80, 4}),
                         [](const ::testing::TestParamInfo<Shape>& p) { return name_of(p.param); });

}  // namespace
}  // namespace doorweft

#else

TEST(VtermCrossCheck, RandomSessionsShowTheSameCellsInBothTerminals) {
  GTEST_SKIP() << "libvterm (Debian's libvterm-dev) was not found when this was built";
}

#endif
