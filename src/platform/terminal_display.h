// Shows a Display on a terminal with ECMA-48 sequences, sending only what
// differs from what the terminal already shows.
//
// Rows: the console's 25 rows are the terminal's top rows. The terminal is
// cleared when we first draw on it, as a program that owns the screen does,
// so nothing of the shell's is left among ours. A shorter terminal shows the
// part around the console's cursor: when the cursor moves below the
// terminal's last row, the terminal scrolls (its top rows go to its
// scrollback). Columns beyond the terminal's width are not shown.
//
// Cells: a glyph of the code page (as UTF-8 or, outside a UTF-8 locale, as a
// byte that cannot act as a control), in the SGR colours of its attribute. A
// blank's foreground cannot be seen, so blanks are compared and sent by
// background only. Cleared rows are erased with EL/ED in their background,
// which relies on the terminal erasing in the current background colour.
#ifndef DOORWEFT_PLATFORM_TERMINAL_DISPLAY_H_
#define DOORWEFT_PLATFORM_TERMINAL_DISPLAY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace doorweft {

struct TerminalShape {
  int rows = 25;
  int columns = 80;
  bool utf8 = true;
};

class TerminalDisplay : public DisplayListener {
 public:
  TerminalDisplay(Display& display, const TerminalShape& shape);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Brings the terminal up to date with the display.
  void show_changes();
  // After the terminal was lent to another program (a stop): nothing of what
  // it shows is ours any more, so the next show_changes clears it and draws
  // the whole display again.
  void take_again();
  void bell();
  // Last output of the run: colours reset, scroll region and cursor given
  // back, and the cursor on a fresh line below everything we showed.
  void give_back();
  // What give_back would add if the run ended now, prefixed with a CAN that
  // cancels any sequence cut short; for a signal handler.
  std::string emergency_give_back() const;

  // The bytes produced since the last call.
  std::string take_output();
  // terminal row = console row + row_offset; below 0 once a terminal shorter
  // than the console has scrolled.
  int row_offset() const { return row_offset_; }

  void before_scroll_up(int first_row, int last_row) override;

 private:
  struct Pen {
    int foreground = -1;  // -1: the terminal's default colour
    int background = -1;
    bool blink = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  struct Shade {
    Cell cell;
    bool known = false;
  };

  Shade& shade(int terminal_row, int column);
  const Shade& shade(int terminal_row, int column) const;
  int console_row(int terminal_row) const { return terminal_row - row_offset_; }
  bool shows_console_row(int terminal_row) const;
  bool looks_same(const Cell& a, const Cell& b) const;
  bool needs_paint(int terminal_row, int column) const;
  std::optional<int> blank_row_background(int terminal_row) const;
  bool row_shows_background(int terminal_row, int background) const;
  Pen pen_of(std::uint8_t attribute) const;

  void take_over_before(std::size_t start);
  void follow_cursor();
  void erase_blank_rows();
  void erase_rows(int first, int last, int background);
  void paint_rows();
  void paint_row(int terminal_row);
  void send_cell(int terminal_row, int column, const Cell& cell);
  void sync_cursor(bool painted);
  void use_pen(const Pen& pen);
  void use_background(int background);
  void move_to(int terminal_row, int column);
  bool line_feed_moves_down(int terminal_row) const;
  void set_scroll_region(int top, int bottom);
  void shift_shadow_up(int top, int bottom, int count);
  void forget_shadow();
  std::string give_back_sequence() const;

  Display& display_;
  TerminalShape shape_;
  int row_offset_ = 0;
  int visible_columns_;
  std::vector<Shade> shadow_;
  std::optional<Pen> pen_;
  bool cursor_known_ = false;
  bool pending_wrap_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int region_top_ = 0;  // 0: the whole screen
  int region_bottom_ = 0;
  bool cursor_hidden_ = false;
  int synced_row_;
  int synced_column_;
  // Something but a bell was sent: there is a terminal state to give back.
  bool drawn_ = false;
  // The terminal was cleared for us and shows nothing but what we sent.
  bool owned_ = false;
  std::string out_;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_TERMINAL_DISPLAY_H_
