/*
 * Mirrors a console display on a terminal by comparing its cells with a record of what the
 * terminal shows and appending bytes for the differences to a buffer that the caller takes away.
 * Drawing starts relative to the cursor, going down and right, so the lines already on the
 * terminal stay. When a change lies above the cursor, a terminal with escape sequences is taken
 * over whole and addressed by absolute position, while one without them gets the display again
 * further down. Cursor, colour, margin and cell records must change together with the bytes sent,
 * because later output is computed from them.
 */
#include "platform/screen/terminal_display.h"

#include <algorithm>

#include "platform/screen/cp437.h"

namespace doorweft {
namespace {

constexpr char kEscape = '\x1b';
// Unchanged cells between two changed ones are sent again when there are
// this few of them: cheaper than a cursor move.
constexpr int kResendGap = 3;

// Glyph 0 counts as a space, so a cell that holds either is compared and sent by its background
// alone.
bool is_blank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0; }

// The PC numbers blue as 1 and red as 4; ECMA-48 the other way round.
int ecma_colour(int colour) { return (colour & 2) | ((colour & 1) << 2) | ((colour & 4) >> 2); }
// Colours 8 to 15 are the bright ones: colour 4 gives 30 + 1 = 31, colour 9 gives 90 + 4 = 94.
int foreground_code(int colour) { return (colour < 8 ? 30 : 90) + ecma_colour(colour & 7); }
int background_code(int colour) { return (colour < 8 ? 40 : 100) + ecma_colour(colour & 7); }

void append_number(std::string& out, int n) { out += std::to_string(n); }

// The separator goes before the second and later parts, so 0 followed by 37 gives "0;37".
void append_sgr_part(std::string& parts, int code) {
  if (!parts.empty()) parts.push_back(';');
  append_number(parts, code);
}

// Parameters equal to 1 are left out where the terminal's default supplies them: row 1, column 1
// gives ESC[H, row 5, column 1 gives ESC[5H, and row 1, column 7 gives ESC[1;7H.
void append_position(std::string& out, int row, int column) {
  out.push_back(kEscape);
  out.push_back('[');
  if (row != 1 || column != 1) append_number(out, row);
  if (column != 1) {
    out.push_back(';');
    append_number(out, column);
  }
  out.push_back('H');
}

void append_line_ends(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += "\r\n";
}

}  // namespace

// The terminal's cursor is taken to stand where the display's cursor is, which fixes the row
// numbering for relative drawing. Cells start as known but untouched, so black blanks cost no
// output. The record has room for the taller of display and terminal, since rows are numbered by
// either depending on the mode. Its size reads visible_columns_, which must therefore be
// initialised earlier.
TerminalDisplay::TerminalDisplay(Display& display, const TerminalShape& shape)
    : display_(display),
      shape_(shape),
      visible_columns_(std::min(display.columns(), shape.columns)),
      shown_(static_cast<std::size_t>(std::max(shape.rows, display.rows()) * std::max(visible_columns_, 0)),
             ShownCell{Cell{}, true, true}),
      cursor_row_(display.cursor_row()),
      cursor_column_(display.cursor_column()),
      synced_row_(display.cursor_row()),
      synced_column_(display.cursor_column()) {
  display_.set_listener(this);
}

// The display must still exist here, as it is told to drop its pointer to this object.
TerminalDisplay::~TerminalDisplay() { display_.set_listener(nullptr); }

// Rows and columns count from 1 and are not range-checked. With 80 visible columns, row 2, column
// 1 is index 80.
TerminalDisplay::ShownCell& TerminalDisplay::shown(int terminal_row, int column) {
  return shown_[static_cast<std::size_t>((terminal_row - 1) * visible_columns_ + column - 1)];
}

const TerminalDisplay::ShownCell& TerminalDisplay::shown(int terminal_row, int column) const {
  return shown_[static_cast<std::size_t>((terminal_row - 1) * visible_columns_ + column - 1)];
}

bool TerminalDisplay::shows_console_row(int terminal_row) const {
  const int row = console_row(terminal_row);
  return row >= 1 && row <= display_.rows();
}

// Attribute 0x9E splits into foreground 14, background 1 and blink on. Without colour support
// every attribute yields the same value, so comparisons come down to the glyphs.
TerminalDisplay::Colours TerminalDisplay::colours_of(std::uint8_t attribute) const {
  if (!shape_.colours) return Colours{};
  return Colours{attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}

// A black blank passes for one in the terminal's own colours: we never send
// a colour to cells we did not write.
bool TerminalDisplay::looks_same(const Cell& cell, const ShownCell& shown) const {
  if (shown.untouched) {
    return is_blank(cell.glyph) && (!shape_.colours || colours_of(cell.attribute).background == 0);
  }
  // A blank shows neither foreground nor blink, so blanks with attributes 0x17 and 0x1E look the
  // same: both have background 1.
  if (is_blank(cell.glyph) && is_blank(shown.cell.glyph)) {
    return colours_of(cell.attribute).background == colours_of(shown.cell.attribute).background;
  }
  return cell.glyph == shown.cell.glyph && colours_of(cell.attribute) == colours_of(shown.cell.attribute);
}

// A cell the display does not know is left as the terminal has it.
bool TerminalDisplay::needs_paint(int terminal_row, int column) const {
  const int row = console_row(terminal_row);
  if (!display_.known(row, column)) return false;
  const ShownCell& cell = shown(terminal_row, column);
  return !cell.known || !looks_same(display_.cell(row, column), cell);
}

// Drawing relative to the cursor reaches only its row and those below.
bool TerminalDisplay::needs_upward_move() const {
  // With the cursor's place unknown, a relative move has nothing to start from.
  if (!cursor_known_) return true;
  for (int row = 1; row < cursor_row_; ++row) {
    for (int column = 1; column <= visible_columns_; ++column) {
      if (needs_paint(row, column)) return true;
    }
  }
  return display_.cursor_visible() && display_.cursor_row() < cursor_row_;
}

// The switch to the whole screen comes first because it resets the records that all later steps
// compare against. Following the cursor comes next, since it may change row_offset_ and with it
// which display row each terminal row shows.
void TerminalDisplay::show_changes() {
  if (visible_columns_ <= 0 || shape_.rows <= 0) return;
  if (!whole_ && (whole_wanted_ || needs_upward_move())) take_whole();
  const std::size_t start = out_.size();
  if (whole_) {
    follow_cursor();
    const std::size_t before = out_.size();
    // Erasing records the cleared cells as shown, so paint_rows then skips them instead of sending
    // each blank.
    erase_blank_rows();
    paint_rows();
    sync_cursor(out_.size() != before);
  } else {
    paint_rows();
    sync_cursor(out_.size() != start);
  }
  if (out_.size() != start) drawn_ = true;
}

// Writes nothing itself: the next show_changes acts on the request. Once the screen is taken, the
// call has no effect.
void TerminalDisplay::take_whole_display() {
  if (!whole_) whole_wanted_ = true;
}

// The shell's lines are scrolled off first, into the scrollback, since many
// terminals drop what a clear erases. What follows places the cursor and
// chooses colours from scratch, so it draws the same on the cleared screen.
void TerminalDisplay::take_whole() {
  whole_wanted_ = false;
  // whole_ stays false here, so a terminal without sequences goes on with relative drawing.
  if (!shape_.sequences) {
    start_on_fresh_row();
    return;
  }
  if (shape_.colours) out_ += "\x1b[0m";
  append_position(out_, shape_.rows, 1);
  // From the bottom row each line feed scrolls by one, so as many as there are rows push the
  // entire screen out.
  out_.append(static_cast<std::size_t>(shape_.rows), '\n');
  out_ += "\x1b[H\x1b[2J";
  whole_ = true;
  drawn_ = true;
  // On a short terminal the cursor's row goes on its last row at most: the
  // cleared screen needs no scrolling to get there.
  row_offset_ = std::min(0, shape_.rows - display_.cursor_row());
  colours_.reset();
  cursor_known_ = true;
  pending_wrap_ = false;
  cursor_row_ = 1;
  cursor_column_ = 1;
  forget_shown();
  // Cleared in the terminal's own colours, which are the only ones we show.
  if (!shape_.colours) std::fill(shown_.begin(), shown_.end(), ShownCell{Cell{}, true, false});
}

// A dumb terminal cannot go back: the display is drawn again from its top,
// on the row below everything of ours.
void TerminalDisplay::start_on_fresh_row() {
  if (!cursor_known_) {
    out_ += "\r\n";
  } else if (drawn_) {
    // With the cursor on row 5 and our lowest text on row 8, this sends 8 - 5 + 1 = 4 line ends
    // and lands on row 9, which is then renumbered as row 1.
    append_line_ends(out_, std::max(cursor_row_, lowest_row_of_ours()) - cursor_row_ + 1);
  }
  cursor_known_ = true;
  pending_wrap_ = false;
  cursor_row_ = 1;
  cursor_column_ = 1;
  std::fill(shown_.begin(), shown_.end(), ShownCell{Cell{}, true, true});
}

// Drops what is held about the terminal's state, so that the next show_changes starts over. If
// nothing was drawn yet, the first drawing can still be relative.
void TerminalDisplay::take_again() {
  if (!drawn_) return;
  whole_ = false;
  whole_wanted_ = true;
  colours_.reset();
  cursor_known_ = false;
  pending_wrap_ = false;
  region_top_ = region_bottom_ = 0;
  cursor_hidden_ = false;
  forget_shown();
}

void TerminalDisplay::follow_cursor() {
  // A terminal at least as tall as the display shows every row, so the window never has to move.
  if (shape_.rows >= display_.rows()) return;
  const int row = display_.cursor_row() + row_offset_;
  if (row > shape_.rows) {
    // Scrolling the whole screen keeps what leaves the top in the scrollback.
    const int count = row - shape_.rows;
    // Line feeds scroll just the rows between the margins, so these are lifted first. That may
    // move the cursor, hence the explicit move to the bottom row. On 24 rows with offset 0, a
    // cursor on display row 25 scrolls by one and makes the offset -1.
    set_scroll_region(1, shape_.rows);
    move_to(shape_.rows, 1);
    out_.append(static_cast<std::size_t>(count), '\n');
    shift_shown_up(1, shape_.rows, count);
    row_offset_ -= count;
  } else if (row < 1) {
    // Puts the cursor's row at the top: display row 3 gives offset -2. The rows coming back are no
    // longer on the terminal, so everything is cleared and painted again.
    row_offset_ = 1 - display_.cursor_row();
    move_to(1, 1);
    out_ += "\x1b[2J";
    forget_shown();
  }
}

// Gives the one background shared by a row of known blanks, or nothing if a cell is unknown, has a
// glyph or differs in background. It checks all the display's columns, including those beyond the
// terminal's edge. The caller makes sure that the row lies within the display.
std::optional<int> TerminalDisplay::blank_row_background(int terminal_row) const {
  const int row = console_row(terminal_row);
  std::optional<int> background;
  for (int column = 1; column <= display_.columns(); ++column) {
    const Cell& cell = display_.cell(row, column);
    if (!display_.known(row, column) || !is_blank(cell.glyph)) return std::nullopt;
    const int colour = colours_of(cell.attribute).background;
    if (background && *background != colour) return std::nullopt;
    background = colour;
  }
  return background;
}

// True when an erase would change nothing, which spares sending it again on each update.
bool TerminalDisplay::row_shows_background(int terminal_row, int background) const {
  for (int column = 1; column <= visible_columns_; ++column) {
    const ShownCell& cell = shown(terminal_row, column);
    if (!cell.known || !is_blank(cell.cell.glyph) ||
        colours_of(cell.cell.attribute).background != background) {
      return false;
    }
  }
  return true;
}

void TerminalDisplay::erase_blank_rows() {
  int run_first = 0;
  int run_background = 0;
  // The loop runs one row past the end so that a run reaching the bottom is closed too. If rows 3
  // to 5 need background 1 and row 6 needs 0, row 6 closes the first run and opens the next.
  for (int row = 1; row <= shape_.rows + 1; ++row) {
    std::optional<int> background;
    if (row <= shape_.rows && shows_console_row(row)) {
      background = blank_row_background(row);
      if (background && row_shows_background(row, *background)) background.reset();
    }
    if (run_first != 0 && (!background || *background != run_background)) {
      erase_rows(run_first, row - 1, run_background);
      run_first = 0;
    }
    if (background && run_first == 0) {
      run_first = row;
      run_background = *background;
    }
  }
}

void TerminalDisplay::erase_rows(int first, int last, int background) {
  // Background 1 gives attribute 0x17. The foreground of 7 does not matter, as blanks are compared
  // by background.
  const Cell blank{' ', static_cast<std::uint8_t>((background & 7) << 4 | 7)};
  // A run that reaches the bottom needs a single ESC[J; any other gets one ESC[K per row, to leave
  // the rows below alone. The background is chosen before erasing because many terminals fill
  // erased cells with the current one.
  if (last == shape_.rows) {
    move_to(first, 1);
    use_background(background);
    out_ += "\x1b[J";
  } else {
    for (int row = first; row <= last; ++row) {
      move_to(row, 1);
      use_background(background);
      out_ += "\x1b[K";
    }
  }
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= visible_columns_; ++column) shown(row, column) = {blank, true, false};
  }
}

// Top to bottom, and left to right within a row: relative drawing depends on this order, as it
// cannot move up.
void TerminalDisplay::paint_rows() {
  for (int row = 1; row <= rows_drawn(); ++row) {
    if (shows_console_row(row)) paint_row(row);
  }
}

void TerminalDisplay::paint_row(int terminal_row) {
  const int row = console_row(terminal_row);
  int column = 1;
  while (column <= visible_columns_) {
    if (!needs_paint(terminal_row, column)) {
      ++column;
      continue;
    }
    int last = column;
    // Changes at columns 5 and 9 have three cells between them and go out as one run; at 5 and 10
    // there are four, so the second change gets its own cursor move. An unknown cell ends the run,
    // having no content to send.
    for (int next = last + 1; next <= visible_columns_ && next - last - 1 <= kResendGap; ++next) {
      if (!display_.known(row, next)) break;
      if (needs_paint(terminal_row, next)) last = next;
    }
    move_to(terminal_row, column);
    for (int c = column; c <= last; ++c) send_cell(terminal_row, c, display_.cell(row, c));
    column = last + 1;
  }
}

void TerminalDisplay::send_glyph(std::uint8_t glyph) {
  if (shape_.utf8) {
    append_utf8(out_, cp437_to_unicode(glyph));
  } else {
    out_.push_back(raw_glyph(glyph));
  }
}

void TerminalDisplay::send_cell(int terminal_row, int column, const Cell& cell) {
  // A blank asks for its background alone, which avoids a foreground change that nobody would see.
  if (is_blank(cell.glyph)) {
    use_background(colours_of(cell.attribute).background);
  } else {
    use_colours(colours_of(cell.attribute));
  }
  send_glyph(cell.glyph);
  shown(terminal_row, column) = {cell, true, false};
  // After a glyph in the terminal's last column the cursor stays there, and the wrap waits for the
  // next glyph. On 80 columns it remains at 80 with pending_wrap_ set.
  if (column < shape_.columns) {
    cursor_column_ = column + 1;
  } else {
    pending_wrap_ = true;
  }
}

void TerminalDisplay::sync_cursor(bool painted) {
  const int row = display_.cursor_row();
  const int column = display_.cursor_column();
  // Compared with the display's cursor at the last sync, not with the terminal's, which painting
  // moves about.
  const bool moved = row != synced_row_ || column != synced_column_;
  synced_row_ = row;
  synced_column_ = column;
  if (!display_.cursor_visible()) {
    if (!cursor_hidden_ && shape_.sequences) out_ += "\x1b[?25l";
    cursor_hidden_ = true;
    return;
  }
  const int terminal_row = row + row_offset_;
  // A cursor coming out of hiding is placed even if nothing else changed, since it was not
  // followed while hidden. The move precedes the sequence that shows it, so it does not appear at
  // its old place.
  if ((painted || moved || cursor_hidden_) && terminal_row >= 1 && terminal_row <= rows_drawn()) {
    move_to(terminal_row, std::min(column, visible_columns_));
  }
  if (cursor_hidden_ && shape_.sequences) out_ += "\x1b[?25h";
  cursor_hidden_ = false;
}

void TerminalDisplay::use_colours(const Colours& colours) {
  if (!shape_.colours || (colours_ && *colours_ == colours)) return;
  std::string parts;
  // Unknown colours are reset with a leading 0 to give the differences a base. From 7 on 0 to 7 on
  // 1 without blink, the output is just ESC[44m.
  if (!colours_) {
    parts = "0";
    colours_ = Colours{};
  }
  if (colours.foreground != colours_->foreground) append_sgr_part(parts, foreground_code(colours.foreground));
  if (colours.background != colours_->background) append_sgr_part(parts, background_code(colours.background));
  if (colours.blink != colours_->blink) append_sgr_part(parts, colours.blink ? 5 : 25);
  out_.push_back(kEscape);
  out_.push_back('[');
  out_ += parts;
  out_.push_back('m');
  colours_ = colours;
}

void TerminalDisplay::use_background(int background) {
  if (!shape_.colours || (colours_ && colours_->background == background)) return;
  // Keeps the current foreground and blink, so text that follows in the same colours needs no
  // further change.
  Colours colours = colours_.value_or(Colours{7, background, false});
  colours.background = background;
  use_colours(colours);
}

// On the last row or the bottom margin a line feed scrolls instead of moving down. region_bottom_
// is 0 when no margins are set and then matches no row.
bool TerminalDisplay::line_feed_moves_down(int terminal_row) const {
  return terminal_row < shape_.rows && terminal_row != region_bottom_;
}

void TerminalDisplay::move_to(int terminal_row, int column) {
  if (!whole_) {
    move_relative(terminal_row, column);
    return;
  }
  // Picks a short form where it is certain to work. A carriage return also ends a pending wrap,
  // but a move right from that state is avoided in favour of an absolute position. From column 10,
  // column 11 takes ESC[C and column 14 takes ESC[4C.
  if (cursor_known_ && cursor_row_ == terminal_row) {
    if (!pending_wrap_ && cursor_column_ == column) return;
    if (column == 1) {
      out_.push_back('\r');
    } else if (!pending_wrap_ && column > cursor_column_) {
      out_ += "\x1b[";
      if (column - cursor_column_ > 1) append_number(out_, column - cursor_column_);
      out_.push_back('C');
    } else {
      append_position(out_, terminal_row, column);
    }
  } else if (cursor_known_ && column == 1 && cursor_row_ + 1 == terminal_row &&
             line_feed_moves_down(cursor_row_)) {
    out_ += "\r\n";
  } else {
    append_position(out_, terminal_row, column);
  }
  cursor_known_ = true;
  pending_wrap_ = false;
  cursor_row_ = terminal_row;
  cursor_column_ = column;
}

// Down by line ends, right by a move (on a dumb terminal, by sending again
// what the cells between already show). Never up: the caller saw to that.
void TerminalDisplay::move_relative(int row, int column) {
  if (row > cursor_row_) {
    append_line_ends(out_, row - cursor_row_);
    cursor_row_ = row;
    cursor_column_ = 1;
    pending_wrap_ = false;
  }
  // Going left means returning to column 1 and moving right again: from column 40 to 12 this sends
  // a carriage return and then ESC[11C.
  if (pending_wrap_ || column < cursor_column_) {
    out_.push_back('\r');
    cursor_column_ = 1;
    pending_wrap_ = false;
  }
  if (column == cursor_column_) return;
  if (shape_.sequences) {
    out_ += "\x1b[";
    if (column - cursor_column_ > 1) append_number(out_, column - cursor_column_);
    out_.push_back('C');
  } else {
    for (int c = cursor_column_; c < column; ++c) {
      const ShownCell& cell = shown(row, c);
      send_glyph(cell.known && !cell.untouched ? cell.cell.glyph : std::uint8_t{' '});
    }
  }
  cursor_column_ = column;
}

void TerminalDisplay::set_scroll_region(int top, int bottom) {
  const bool whole = top == 1 && bottom == shape_.rows;
  // When the margins already fit, nothing is sent and the cursor stays put; otherwise it goes
  // home. Callers therefore move the cursor explicitly afterwards.
  if (whole && region_top_ == 0) return;
  if (!whole && region_top_ == top && region_bottom_ == bottom) return;
  out_ += "\x1b[";
  if (!whole) {
    append_number(out_, top);
    out_.push_back(';');
    append_number(out_, bottom);
  }
  out_.push_back('r');
  region_top_ = whole ? 0 : top;
  region_bottom_ = whole ? 0 : bottom;
  // Setting the margins sends the cursor home.
  cursor_known_ = true;
  pending_wrap_ = false;
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void TerminalDisplay::shift_shown_up(int top, int bottom, int count) {
  // Before the display is taken whole the row brought in is the terminal's
  // own, blank as its rows below the cursor are taken to be.
  const ShownCell brought_in{Cell{}, !whole_, !whole_};
  // Working from the top down reads each source row before it is overwritten. With rows 1 to 24
  // and a count of 2, row 22 takes row 24, and rows 23 and 24 become the row brought in.
  for (int row = top; row <= bottom; ++row) {
    for (int column = 1; column <= visible_columns_; ++column) {
      shown(row, column) = row + count <= bottom ? shown(row + count, column) : brought_in;
    }
  }
}

void TerminalDisplay::forget_shown() { std::fill(shown_.begin(), shown_.end(), ShownCell{}); }

void TerminalDisplay::before_scroll_up(int first_row, int last_row) {
  if (visible_columns_ <= 0 || shape_.rows <= 0) return;
  // Pending changes go out before the rows move, so a line leaving the top carries its latest text
  // into the scrollback.
  show_changes();
  int top = first_row;
  int bottom = last_row;
  if (whole_) {
    // Clips the range to the window. On 24 rows with offset -1, display rows 1 to 25 become 1 to
    // 24, the full screen, which needs no margins. A range wholly outside the window moves
    // nothing.
    top = std::max(1, first_row + row_offset_);
    bottom = std::min(shape_.rows, last_row + row_offset_);
    if (top > bottom) return;
    set_scroll_region(top, bottom);
    move_to(bottom, 1);
  } else if (last_row < cursor_row_ || !cursor_known_) {
    // The rows that move are above the cursor: out of reach.
    take_whole_display();
    return;
  } else {
    // A line end on the window's last row, as the console makes it: the
    // terminal scrolls at its bottom, or moves down onto a blank row.
    move_relative(last_row, 1);
  }
  out_.push_back('\n');
  drawn_ = true;
  // The row the terminal brings in is repainted from the display afterwards.
  shift_shown_up(top, bottom, 1);
}

void TerminalDisplay::bell() {
  // Sends earlier changes first, so the bell sounds after the text that came before it.
  show_changes();
  out_.push_back('\a');
}

// Returns 0 when no glyph of ours is on the terminal. Coloured blanks do not count as text.
int TerminalDisplay::lowest_row_of_ours() const {
  int lowest = 0;
  for (int row = 1; row <= rows_drawn(); ++row) {
    for (int column = 1; column <= visible_columns_; ++column) {
      const ShownCell& cell = shown(row, column);
      if (cell.known && !cell.untouched && !is_blank(cell.cell.glyph)) lowest = row;
    }
  }
  return lowest;
}

// Builds the closing bytes without changing any state, so restore and restore_bytes can share it.
// Margins are lifted before the cursor is placed, because lifting them sends it home.
std::string TerminalDisplay::restore_sequence() const {
  std::string sequence;
  if (shape_.colours) sequence += "\x1b[0m";
  if (region_top_ != 0) sequence += "\x1b[r";
  if (shape_.sequences) sequence += "\x1b[?25h";
  const int lowest = lowest_row_of_ours();
  if (!whole_) {
    // The prompt may take the cursor's row only when none of our text is on it.
    const int cursor_row = display_.cursor_row();
    // With the display's cursor on row 8, text down to row 5 gives row 8, and text down to row 10
    // gives row 11.
    const int row = lowest < cursor_row ? cursor_row : lowest + 1;
    if (row > cursor_row_) {
      append_line_ends(sequence, row - cursor_row_);
    } else if (row < cursor_row_) {
      // The wanted row is above and cannot be reached, so the prompt gets a new line below the
      // cursor.
      sequence += "\r\n";
    } else if (cursor_column_ != 1 || pending_wrap_) {
      sequence.push_back('\r');
    }
    return sequence;
  }
  const int cursor_row = std::clamp(display_.cursor_row() + row_offset_, 1, shape_.rows);
  const int row = lowest < cursor_row ? cursor_row : lowest + 1;
  if (row <= shape_.rows) {
    append_position(sequence, row, 1);
  } else {
    // Text on the bottom row leaves no free row, so one line feed scrolls a fresh one in.
    append_position(sequence, shape_.rows, 1);
    sequence.push_back('\n');
  }
  return sequence;
}

void TerminalDisplay::restore() {
  show_changes();
  // If nothing was drawn, the terminal is left without a single byte of restoring.
  if (!drawn_) return;
  out_ += restore_sequence();
  colours_ = Colours{};
  region_top_ = region_bottom_ = 0;
  cursor_hidden_ = false;
  // What happens to the cursor from here on is not tracked. A later move is then absolute, or, in
  // relative drawing, show_changes starts over first.
  cursor_known_ = false;
}

// Unlike restore, this neither draws pending changes nor touches the records or the output buffer.
std::string TerminalDisplay::restore_bytes() const {
  std::string sequence;
  if (!drawn_) return sequence;
  // A CAN only where a sequence can have been left unfinished.
  if (shape_.sequences) sequence.push_back('\x18');
  sequence += restore_sequence();
  return sequence;
}

// The swap leaves the buffer empty, so each byte is handed out once.
std::string TerminalDisplay::take_output() {
  std::string taken;
  taken.swap(out_);
  return taken;
}

}  // namespace doorweft
