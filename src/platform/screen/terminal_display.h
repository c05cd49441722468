// Shows a Display on a terminal with ECMA-48 sequences, sending only what
// differs from what the terminal already shows.
//
// Rows: until the console needs the whole display (a clear, a move upward, a
// repaint), we draw relative to wherever the shell left the terminal's
// cursor: a row further down is reached by CR LF, which scrolls at the
// terminal's bottom as the console's window does, and a column by CR and a
// move right. The terminal's rows at and below its cursor are taken to be
// blank. Nothing is cleared and no absolute position is sent, so the shell's
// text above stays. Then the display is taken whole: the terminal's lines
// are scrolled off into its scrollback, the terminal is cleared, and the
// console's 25 rows become its top rows. A shorter terminal then shows the
// part around the console's cursor: when the cursor moves below the
// terminal's last row, the terminal scrolls. Columns beyond the terminal's
// width are not shown.
//
// Cells: a glyph of the code page (as UTF-8 or, outside a UTF-8 locale, as a
// byte that cannot act as a control), in the SGR colours of its attribute. A
// blank's foreground cannot be seen, so blanks are compared and sent by
// background only. Cleared rows are erased with EL/ED in their background,
// which relies on the terminal erasing in the current background colour.
//
// A dumb terminal gets the text alone, with CR LF line ends and the bell, and
// never a sequence: it is drawn relative to its cursor for the whole run, a
// clear or a move upward starting again on a fresh line below.
#ifndef DOORWEFT_PLATFORM_SCREEN_TERMINAL_DISPLAY_H_
#define DOORWEFT_PLATFORM_SCREEN_TERMINAL_DISPLAY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/display.h"

namespace doorweft {

struct TerminalShape {
  int rows = 25;
  int columns = 80;
  bool utf8 = true;
  // False on a dumb terminal: plain text, no sequence at all.
  bool sequences = true;
  // False when colour is not wanted: cells are placed, never coloured.
  bool colours = true;
};

class TerminalDisplay : public DisplayListener {
 public:
  TerminalDisplay(Display& display, const TerminalShape& shape);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Brings the terminal up to date with the display.
  void show_changes();
  // The console needs the whole display from now on: the next show_changes
  // takes it, unless it was taken already.
  void take_whole_display();
  // After another program had the terminal (a stop): nothing of what
  // it shows is ours any more, so the next show_changes takes the display
  // whole again and draws all of it.
  void take_again();
  void bell();
  // Last output of the run: colours, scroll region and cursor restored, and
  // the cursor on a fresh line below everything we showed.
  void restore();
  // What restore would add if the run ended now, prefixed with a CAN that
  // cancels any sequence left unfinished; for a signal handler.
  std::string restore_bytes() const;

  // The bytes produced since the last call.
  std::string take_output();
  // True until the display is taken whole: rows are then only known relative
  // to the terminal's cursor, and row_offset is 0.
  bool draws_relative() const { return !whole_; }
  // terminal row = console row + row_offset once the display is taken whole;
  // below 0 once a terminal shorter than the console has scrolled.
  int row_offset() const { return row_offset_; }

  void before_scroll_up(int first_row, int last_row) override;

 private:
  struct Colours {
    int foreground = -1;  // -1: the terminal's default colour
    int background = -1;
    bool blink = false;
    friend bool operator==(const Colours&, const Colours&) = default;
  };
  // What the terminal shows in one cell, as far as we know.
  struct ShownCell {
    Cell cell;
    bool known = false;
    // A blank in the terminal's own colours, as its rows below the shell's
    // cursor are taken to be.
    bool untouched = false;
  };

  ShownCell& shown(int terminal_row, int column);
  const ShownCell& shown(int terminal_row, int column) const;
  int rows_drawn() const { return whole_ ? shape_.rows : display_.rows(); }
  int console_row(int terminal_row) const { return terminal_row - row_offset_; }
  bool shows_console_row(int terminal_row) const;
  bool looks_same(const Cell& cell, const ShownCell& shown) const;
  bool needs_paint(int terminal_row, int column) const;
  bool needs_upward_move() const;
  std::optional<int> blank_row_background(int terminal_row) const;
  bool row_shows_background(int terminal_row, int background) const;
  Colours colours_of(std::uint8_t attribute) const;

  void take_whole();
  void start_on_fresh_row();
  void follow_cursor();
  void erase_blank_rows();
  void erase_rows(int first, int last, int background);
  void paint_rows();
  void paint_row(int terminal_row);
  void send_glyph(std::uint8_t glyph);
  void send_cell(int terminal_row, int column, const Cell& cell);
  void sync_cursor(bool painted);
  void use_colours(const Colours& colours);
  void use_background(int background);
  void move_to(int terminal_row, int column);
  void move_relative(int row, int column);
  bool line_feed_moves_down(int terminal_row) const;
  void set_scroll_region(int top, int bottom);
  void shift_shown_up(int top, int bottom, int count);
  void forget_shown();
  int lowest_row_of_ours() const;
  std::string restore_sequence() const;

  Display& display_;
  TerminalShape shape_;
  int row_offset_ = 0;
  int visible_columns_;
  std::vector<ShownCell> shown_;
  std::optional<Colours> colours_;
  bool cursor_known_ = true;
  bool pending_wrap_ = false;
  int cursor_row_;
  int cursor_column_;
  int region_top_ = 0;  // 0: the whole screen
  int region_bottom_ = 0;
  bool cursor_hidden_ = false;
  int synced_row_;
  int synced_column_;
  // Something but a bell was sent: there is a terminal state to restore.
  bool drawn_ = false;
  // The display was taken whole: the terminal was cleared for us and shows
  // nothing but what we sent.
  bool whole_ = false;
  bool whole_wanted_ = false;
  std::string out_;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_SCREEN_TERMINAL_DISPLAY_H_
