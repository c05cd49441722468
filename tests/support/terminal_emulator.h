// A small terminal for tests: it understands exactly the ECMA-48 subset the
// terminal display sends and records anything else it meets, so a test can
// check both what a real terminal would show and that nothing stray was sent.
#ifndef DOORWEFT_TESTS_SUPPORT_TERMINAL_EMULATOR_H_
#define DOORWEFT_TESTS_SUPPORT_TERMINAL_EMULATOR_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen/display.h"

namespace doorweft::testing {

struct ScreenCell {
  char32_t glyph = ' ';
  int foreground = -1;  // ECMA-48 colour 0-15, -1 for the default
  int background = -1;
  bool blink = false;
};

class TerminalEmulator {
 public:
  TerminalEmulator(int rows, int columns);

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const ScreenCell& cell(int row, int column) const;
  std::u32string row_text(int row) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool has_scroll_region() const { return top_ != 1 || bottom_ != rows_; }
  bool pen_is_default() const;
  int bells() const { return bells_; }
  // How often the whole screen scrolled up, and the rows that left its top
  // then, oldest first: the scrollback.
  int scrolled() const { return static_cast<int>(history_.size()); }
  const std::vector<std::u32string>& history() const { return history_; }
  // Every byte or sequence that is not part of the subset, as received.
  const std::vector<std::string>& strays() const { return strays_; }

 private:
  void control(char c);
  void sequence(std::string_view parameters, char final);
  void select_graphic(std::string_view parameters);
  void print(char32_t glyph);
  void line_feed();
  void erase(int row, int first_column, int last_column);

  int rows_;
  int columns_;
  std::vector<ScreenCell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  int top_;
  int bottom_;
  ScreenCell pen_;
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::vector<std::string> strays_;
  std::vector<std::u32string> history_;
  std::string partial_;  // an escape sequence or UTF-8 character cut by feed
};

// Counts the display's scrolls on their way to the renderer: while it draws
// relative to the terminal's cursor, each one moves the console's rows down
// the terminal by one, less the times the terminal itself scrolled.
class ScrollCounter : public DisplayListener {
 public:
  ScrollCounter(Display& display, DisplayListener& renderer) : renderer_(renderer) {
    display.set_listener(this);
  }
  void before_scroll_up(int first_row, int last_row) override {
    ++scrolls;
    renderer_.before_scroll_up(first_row, last_row);
  }
  int scrolls = 0;

 private:
  DisplayListener& renderer_;
};

// The ECMA-48 colour a PC colour number shows as.
int ecma_colour_of(int pc_colour);

// Records a test failure for every known cell of the display, on the
// terminal rows it maps to, that the emulated terminal does not show alike.
// While the renderer draws relative to the cursor, a black blank may show in
// the terminal's own colours: cells nobody painted are not coloured.
void expect_shows_display(const TerminalEmulator& terminal, const Display& display, int row_offset,
                          bool relative = false);
// While the run goes on (not after the restore bytes): a visible cursor of the
// display stands on the terminal where the display has it, within its columns.
void expect_cursor_as_display(const TerminalEmulator& terminal, const Display& display, int row_offset);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_TERMINAL_EMULATOR_H_
