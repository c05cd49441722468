/*
 * Compares a Display with a shadow of what the terminal shows and queues in out_ the bytes that
 * make the two agree, until take_output hands them over. show_changes first settles which console
 * rows are visible, then erases blank rows, paints the remaining differences and places the
 * cursor. The pen, cursor and scroll region members hold the state the terminal will have once the
 * queued bytes have arrived. The short sequences chosen here depend on them, so whatever is queued
 * must keep them and the shadow in step.
 */
#include "platform/terminal_display.h"

#include <algorithm>

#include "platform/cp437.h"

namespace doorweft {
namespace {

constexpr char kEscape = '\x1b';
// Unchanged cells between two changed ones are sent again when there are
// this few of them: cheaper than a cursor move.
constexpr int kResendGap = 3;
// Sent before the first drawing: default colours, the cursor home, the whole
// screen erased.
constexpr const char* kTakeOver = "\x1b[0m\x1b[H\x1b[2J";

bool is_blank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0; }

// The PC numbers blue as 1 and red as 4; ECMA-48 the other way round.
int ecma_colour(int colour) { return (colour & 2) | ((colour & 1) << 2) | ((colour & 4) >> 2); }
// Colour 12 is bright, so it starts from 90; its low bits 4 become 1, giving 91.
int foreground_code(int colour) { return (colour < 8 ? 30 : 90) + ecma_colour(colour & 7); }
int background_code(int colour) { return (colour < 8 ? 40 : 100) + ecma_colour(colour & 7); }

void append_number(std::string& out, int n) { out += std::to_string(n); }

void append_sgr_part(std::string& parts, int code) {
  if (!parts.empty()) parts.push_back(';');
  append_number(parts, code);
}

// A coordinate of 1 is the default and is left out: row 5, column 1 gives ESC[5H and row 1, column
// 8 gives ESC[;8H.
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

}  // namespace

TerminalDisplay::TerminalDisplay(Display& display, const TerminalShape& shape)
    : display_(display),
      shape_(shape),
      visible_columns_(std::min(display.columns(), shape.columns)),
      shadow_(static_cast<std::size_t>(shape.rows * std::max(visible_columns_, 0))),
      synced_row_(display.cursor_row()),
      synced_column_(display.cursor_column()) {
  // The destructor calls the display once more to unhook itself, so the display must outlive this
  // object.
  display_.set_listener(this);
}

TerminalDisplay::~TerminalDisplay() { display_.set_listener(nullptr); }

TerminalDisplay::Shade& TerminalDisplay::shade(int terminal_row, int column) {
  // Rows and columns count from 1 and are not checked here: with 80 visible columns, row 2, column
  // 1 is index 80.
  return shadow_[static_cast<std::size_t>((terminal_row - 1) * visible_columns_ + column - 1)];
}

const TerminalDisplay::Shade& TerminalDisplay::shade(int terminal_row, int column) const {
  return shadow_[static_cast<std::size_t>((terminal_row - 1) * visible_columns_ + column - 1)];
}

bool TerminalDisplay::shows_console_row(int terminal_row) const {
  const int row = console_row(terminal_row);
  return row >= 1 && row <= display_.rows();
}

TerminalDisplay::Pen TerminalDisplay::pen_of(std::uint8_t attribute) const {
  // Attribute 0x9E gives foreground 14, background 1 and blink.
  return Pen{attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}

bool TerminalDisplay::looks_same(const Cell& a, const Cell& b) const {
  if (is_blank(a.glyph) && is_blank(b.glyph)) {
    return pen_of(a.attribute).background == pen_of(b.attribute).background;
  }
  return a.glyph == b.glyph && pen_of(a.attribute) == pen_of(b.attribute);
}

bool TerminalDisplay::needs_paint(int terminal_row, int column) const {
  const int row = console_row(terminal_row);
  // A cell the display does not know has nothing to send, so the terminal's cell is left alone.
  if (!display_.known(row, column)) return false;
  const Shade& shown = shade(terminal_row, column);
  return !shown.known || !looks_same(display_.cell(row, column), shown.cell);
}

void TerminalDisplay::show_changes() {
  if (visible_columns_ <= 0 || shape_.rows <= 0) return;
  const std::size_t start = out_.size();
  follow_cursor();
  // Measured after follow_cursor, so that only erasing and painting count as having displaced the
  // cursor.
  const std::size_t before = out_.size();
  erase_blank_rows();
  paint_rows();
  sync_cursor(out_.size() != before);
  take_over_before(start);
}

void TerminalDisplay::take_over_before(std::size_t start) {
  // With nothing queued since start, the terminal is untouched and there is still nothing to give
  // back.
  if (out_.size() == start) return;
  drawn_ = true;
  if (owned_) return;
  // What follows places the cursor and chooses colours from scratch, since
  // neither is known yet, so it draws the same on the cleared screen.
  out_.insert(start, kTakeOver);
  owned_ = true;
}

// Resets the tracked state to what give_back_sequence leaves: whole-screen scrolling and a visible
// cursor. Pen and cursor become unknown, so the next drawing starts with a full colour reset and
// an absolute position, as take_over_before needs. row_offset_ is kept.
void TerminalDisplay::take_again() {
  if (!owned_) return;
  owned_ = false;
  pen_.reset();
  cursor_known_ = false;
  pending_wrap_ = false;
  region_top_ = region_bottom_ = 0;
  cursor_hidden_ = false;
  forget_shadow();
}

// Must run before any row is compared, since it changes row_offset_. With 20 terminal rows, offset
// 0 and the console cursor on row 23, it scrolls by 3 and the offset becomes -3, which puts the
// cursor on terminal row 20.
void TerminalDisplay::follow_cursor() {
  if (shape_.rows >= display_.rows()) return;
  const int row = display_.cursor_row() + row_offset_;
  if (row > shape_.rows) {
    // Scrolling the whole screen keeps what leaves the top in the scrollback.
    const int count = row - shape_.rows;
    // A line feed scrolls the whole screen only from the bottom margin of a full-height region.
    set_scroll_region(1, shape_.rows);
    move_to(shape_.rows, 1);
    out_.append(static_cast<std::size_t>(count), '\n');
    shift_shadow_up(1, shape_.rows, count);
    row_offset_ -= count;
  } else if (row < 1) {
    // The cursor is above the visible part: its row becomes terminal row 1 and everything known is
    // drawn again. With offset -5 and console row 3, the offset becomes -2.
    row_offset_ = 1 - display_.cursor_row();
    move_to(1, 1);
    out_ += "\x1b[2J";
    forget_shadow();
  }
}

std::optional<int> TerminalDisplay::blank_row_background(int terminal_row) const {
  const int row = console_row(terminal_row);
  std::optional<int> background;
  // Columns beyond the terminal's width count too: hidden text there means the row is painted cell
  // by cell instead of erased.
  for (int column = 1; column <= display_.columns(); ++column) {
    const Cell& cell = display_.cell(row, column);
    if (!display_.known(row, column) || !is_blank(cell.glyph)) return std::nullopt;
    const int colour = pen_of(cell.attribute).background;
    if (background && *background != colour) return std::nullopt;
    background = colour;
  }
  return background;
}

bool TerminalDisplay::row_shows_background(int terminal_row, int background) const {
  for (int column = 1; column <= visible_columns_; ++column) {
    const Shade& shown = shade(terminal_row, column);
    if (!shown.known || !is_blank(shown.cell.glyph) ||
        pen_of(shown.cell.attribute).background != background) {
      return false;
    }
  }
  return true;
}

void TerminalDisplay::erase_blank_rows() {
  int run_first = 0;
  int run_background = 0;
  // The extra pass after the last row has no background, so it closes a run that reaches the
  // bottom.
  for (int row = 1; row <= shape_.rows + 1; ++row) {
    std::optional<int> background;
    if (row <= shape_.rows && shows_console_row(row)) {
      background = blank_row_background(row);
      if (background && row_shows_background(row, *background)) background.reset();
    }
    // Closing comes before opening, so a row of another colour can end one run and start the next
    // in the same pass.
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
  const Cell blank{' ', static_cast<std::uint8_t>((background & 7) << 4 | 7)};
  // From the first row, one ED clears to the end of the screen, which is right only when the run
  // reaches the terminal's last row.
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
    for (int column = 1; column <= visible_columns_; ++column) shade(row, column) = {blank, true};
  }
}

void TerminalDisplay::paint_rows() {
  for (int row = 1; row <= shape_.rows; ++row) {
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
    // If columns 5 and 9 changed, the three cells between them are sent again; with 5 and 10 the
    // gap is 4 and a second move is made.
    for (int next = last + 1; next <= visible_columns_ && next - last - 1 <= kResendGap; ++next) {
      if (!display_.known(row, next)) break;
      if (needs_paint(terminal_row, next)) last = next;
    }
    move_to(terminal_row, column);
    for (int c = column; c <= last; ++c) send_cell(terminal_row, c, display_.cell(row, c));
    column = last + 1;
  }
}

void TerminalDisplay::send_cell(int terminal_row, int column, const Cell& cell) {
  if (is_blank(cell.glyph)) {
    use_background(pen_of(cell.attribute).background);
  } else {
    use_pen(pen_of(cell.attribute));
  }
  if (shape_.utf8) {
    append_utf8(out_, cp437_to_unicode(cell.glyph));
  } else {
    out_.push_back(raw_glyph(cell.glyph));
  }
  shade(terminal_row, column) = {cell, true};
  // After the terminal's last column the cursor stays there until the next glyph wraps it. A
  // console narrower than the terminal never gets that far.
  if (column < shape_.columns) {
    cursor_column_ = column + 1;
  } else {
    pending_wrap_ = true;
  }
}

void TerminalDisplay::sync_cursor(bool painted) {
  const int row = display_.cursor_row();
  const int column = display_.cursor_column();
  const bool moved = row != synced_row_ || column != synced_column_;
  synced_row_ = row;
  synced_column_ = column;
  if (!display_.cursor_visible()) {
    if (!cursor_hidden_) out_ += "\x1b[?25l";
    cursor_hidden_ = true;
    return;
  }
  const int terminal_row = row + row_offset_;
  // A cursor that was hidden is placed before it is shown, because moves made while it was hidden
  // were not sent.
  if ((painted || moved || cursor_hidden_) && terminal_row >= 1 && terminal_row <= shape_.rows) {
    move_to(terminal_row, std::min(column, visible_columns_));
  }
  if (cursor_hidden_) out_ += "\x1b[?25h";
  cursor_hidden_ = false;
}

void TerminalDisplay::use_pen(const Pen& pen) {
  if (pen_ && *pen_ == pen) return;
  std::string parts;
  // Starting from a reset, both colours differ from the default -1 and are sent. From 7 on 0 to 14
  // on 1, only 93;44 is needed.
  if (!pen_) {
    parts = "0";
    pen_ = Pen{};
  }
  if (pen.foreground != pen_->foreground) append_sgr_part(parts, foreground_code(pen.foreground));
  if (pen.background != pen_->background) append_sgr_part(parts, background_code(pen.background));
  if (pen.blink != pen_->blink) append_sgr_part(parts, pen.blink ? 5 : 25);
  out_.push_back(kEscape);
  out_.push_back('[');
  out_ += parts;
  out_.push_back('m');
  pen_ = pen;
}

void TerminalDisplay::use_background(int background) {
  if (pen_ && pen_->background == background) return;
  // With no known pen, foreground 7 is as good as another, since only blanks are sent this way.
  Pen pen = pen_.value_or(Pen{7, background, false});
  pen.background = background;
  use_pen(pen);
}

bool TerminalDisplay::line_feed_moves_down(int terminal_row) const {
  // On the last row or the bottom margin a line feed would scroll instead. region_bottom_ is 0 for
  // the whole screen and matches no row.
  return terminal_row < shape_.rows && terminal_row != region_bottom_;
}

void TerminalDisplay::move_to(int terminal_row, int column) {
  if (cursor_known_ && cursor_row_ == terminal_row) {
    if (!pending_wrap_ && cursor_column_ == column) return;
    if (column == 1) {
      out_.push_back('\r');
    } else if (!pending_wrap_ && column > cursor_column_) {
      // A relative move is used only without a pending wrap; from column 10 to 14 it is ESC[4C.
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

void TerminalDisplay::set_scroll_region(int top, int bottom) {
  const bool whole = top == 1 && bottom == shape_.rows;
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

void TerminalDisplay::shift_shadow_up(int top, int bottom, int count) {
  // Going downwards, each row is read before it is overwritten. Rows with no source become
  // unknown, so they are painted again.
  for (int row = top; row <= bottom; ++row) {
    for (int column = 1; column <= visible_columns_; ++column) {
      shade(row, column) = row + count <= bottom ? shade(row + count, column) : Shade{};
    }
  }
}

void TerminalDisplay::forget_shadow() { std::fill(shadow_.begin(), shadow_.end(), Shade{}); }

void TerminalDisplay::before_scroll_up(int first_row, int last_row) {
  if (visible_columns_ <= 0 || shape_.rows <= 0) return;
  // Pending changes go out first, so the rows the terminal moves are already right and need not be
  // sent again.
  show_changes();
  const int top = std::max(1, first_row + row_offset_);
  const int bottom = std::min(shape_.rows, last_row + row_offset_);
  if (top > bottom) return;
  const std::size_t start = out_.size();
  set_scroll_region(top, bottom);
  move_to(bottom, 1);
  out_.push_back('\n');
  take_over_before(start);
  // The row the terminal brings in is repainted from the display afterwards.
  shift_shadow_up(top, bottom, 1);
}

void TerminalDisplay::bell() {
  show_changes();
  out_.push_back('\a');
}

// Both callers check drawn_ first, which also ensures at least one row, as the clamp below needs.
// The region is reset before the final line feed, so that it scrolls the whole screen.
std::string TerminalDisplay::give_back_sequence() const {
  std::string sequence = "\x1b[0m";
  if (region_top_ != 0) sequence += "\x1b[r";
  sequence += "\x1b[?25h";
  int lowest = 0;
  for (int row = 1; row <= shape_.rows; ++row) {
    for (int column = 1; column <= visible_columns_; ++column) {
      const Shade& shown = shade(row, column);
      if (shown.known && !is_blank(shown.cell.glyph)) lowest = row;
    }
  }
  const int cursor_row = std::clamp(display_.cursor_row() + row_offset_, 1, shape_.rows);
  // The prompt may take the cursor's row only when none of our text is on it.
  const int row = lowest < cursor_row ? cursor_row : lowest + 1;
  if (row <= shape_.rows) {
    append_position(sequence, row, 1);
  } else {
    append_position(sequence, shape_.rows, 1);
    sequence.push_back('\n');
  }
  return sequence;
}

void TerminalDisplay::give_back() {
  show_changes();
  if (!drawn_) return;
  out_ += give_back_sequence();
  pen_ = Pen{};
  region_top_ = region_bottom_ = 0;
  cursor_hidden_ = false;
  cursor_known_ = false;
}

// Builds strings and so allocates: call it in normal code and keep the result for the handler.
std::string TerminalDisplay::emergency_give_back() const {
  if (!drawn_) return std::string();
  return "\x18" + give_back_sequence();
}

std::string TerminalDisplay::take_output() {
  std::string taken;
  taken.swap(out_);
  return taken;
}

}  // namespace doorweft
