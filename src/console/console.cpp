/*
 * Turns program text into cells and cursor moves on the device's display, or into a plain byte
 * stream when output is redirected. start_console() comes first and fixes which of the two holds.
 * A drawing operation takes the display, changes cells and cursor, then has show() pass the result
 * to the device. Redirected text keeps a column of its own, so the line-break rule works there
 * without a display. finish_console() puts the colours back and ends the device's work.
 */
#include "console/console.h"

#include <algorithm>
#include <string>

#include "failure/error_code.h"

namespace doorweft {
namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kRight = 28;
constexpr std::uint8_t kLeft = 29;
constexpr std::uint8_t kUp = 30;
constexpr std::uint8_t kDown = 31;
constexpr std::uint8_t kBackspace = 8;

// Backspace is left out on purpose: written text shows it as a glyph, and only teletype() moves on
// it.
bool is_display_control(std::uint8_t code) {
  switch (code) {
    case kBell:
    case kTab:
    case kLineFeed:
    case kHome:
    case kFormFeed:
    case kReturn:
    case kRight:
    case kLeft:
    case kUp:
    case kDown:
      return true;
    default:
      return false;
  }
}

bool out_of_range(std::optional<int> value, int highest) {
  return value && (*value < 0 || *value > 255 || *value > highest);
}

// Bit 4 of the foreground moves to bit 7 and the background keeps three bits. 16 on 9 gives 0x80
// from the foreground and 0x10 from 9 & 7, so 0x90.
std::uint8_t attribute_of(int foreground, int background) {
  return static_cast<std::uint8_t>(((foreground & 0x10) << 3) | ((background & 0x07) << 4) |
                                   (foreground & 0x0F));
}

// The column a tab leads to when output is redirected: the next tab stop,
// as a file viewer would show it.
int next_tab_stop(int column) { return ((column - 1) / 8 + 1) * 8 + 1; }

}  // namespace

Console::Console(ConsoleDevice& device) : device_(device) {}

void Console::start_console() {
  const ConsoleStart start = device_.start();
  output_redirected_ = !start.output_is_terminal;
  input_redirected_ = !start.input_is_terminal;
  foreground_ = 7;
  background_ = 0;
  text_attribute_ = 0x07;
  redirected_column_ = 1;
  display_taken_ = false;
  cursor_row_ = std::clamp(start.cursor_row, 1, rows);
  cursor_column_ = std::clamp(start.cursor_column, 1, width + 1);
  // A start on row 25 lies below the text window. The scroll it calls for is only noted here, so
  // that a program which draws nothing leaves the screen as it was.
  scroll_pending_ = cursor_row_ == rows;
  if (scroll_pending_) cursor_row_ = window_rows;
}

void Console::take_display() {
  if (display_taken_) return;
  display_taken_ = true;
  if (scroll_pending_) {
    scroll_pending_ = false;
    display().place_cursor(cursor_row_, std::min(cursor_column_, width));
    display().scroll_up(1, window_rows, Cell{' ', text_attribute_});
  }
}

void Console::show() {
  // Column 81 means a full row and is no place on the display, so the cursor is shown in column
  // 80.
  display().place_cursor(cursor_row_, std::min(cursor_column_, width));
  device_.show_changes();
}

void Console::clear_screen() {
  take_display();
  display().hide_cursor();
  clear_display();
  show();
}

void Console::clear_display() {
  device_.take_whole_display();
  const Cell blank{' ', text_attribute_};
  display().fill_rows(1, window_rows, blank);
  display().fill_rows(rows, rows, blank);
  cursor_row_ = 1;
  cursor_column_ = 1;
}

void Console::set_colors(std::optional<int> foreground, std::optional<int> background,
                         std::optional<int> border) {
  // All checks come before the first change, so a refused call leaves the colours and the display
  // alone.
  if (!foreground && !background && !border) raise(ErrorCode::IllegalFunctionCall);
  if (out_of_range(foreground, 31) || out_of_range(background, 15) || out_of_range(border, 15)) {
    raise(ErrorCode::IllegalFunctionCall);
  }
  take_display();
  if (foreground) foreground_ = *foreground;
  if (background) background_ = *background;
  // Formed from both kept values, so a background of 3 alone on the starting 7 gives 0x37.
  text_attribute_ = attribute_of(foreground_, background_);
  show();
}

void Console::write_text(const ByteString& text) {
  if (output_redirected_) {
    write_redirected(text.view());
    return;
  }
  take_display();
  display().hide_cursor();
  write_on_display(text.view());
  show();
}

void Console::write_text_line(const ByteString& text) {
  if (output_redirected_) {
    write_redirected(text.view());
    device_.write_standard_output("\r\n");
    redirected_column_ = 1;
    return;
  }
  take_display();
  display().hide_cursor();
  write_on_display(text.view());
  line_end();
  show();
}

void Console::write_to_screen(const ByteString& bytes) { write_text(bytes); }

void Console::write_on_display(std::string_view text) {
  // In column 71 there is room for 10: ten characters stay, eleven start on the next row. At
  // column 1 a new row would gain nothing, so longer text just runs on. Control codes count
  // towards the length too.
  const int room = width - (cursor_column_ - 1);
  if (text.size() > static_cast<std::size_t>(std::max(room, 0)) && cursor_column_ != 1) line_end();
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (is_display_control(code)) {
      apply_control(code);
    } else {
      put_glyph(code);
    }
  }
}

void Console::line_end() {
  cursor_column_ = 1;
  if (cursor_row_ < window_rows) {
    ++cursor_row_;
    return;
  }
  display().place_cursor(cursor_row_, 1);
  display().scroll_up(1, window_rows, Cell{' ', text_attribute_});
}

void Console::put_glyph(std::uint8_t glyph) {
  // The wrap waits for the next glyph. Done right after column 80, it would make a line end after
  // 80 characters leave an empty row.
  if (cursor_column_ > width) line_end();
  display().put(cursor_row_, cursor_column_, Cell{glyph, text_attribute_});
  ++cursor_column_;
}

void Console::apply_control(std::uint8_t code) {
  switch (code) {
    case kBell:
      // Text before the bell is shown before it rings.
      show();
      device_.ring_bell();
      break;
    case kTab:
      // Writes at least one blank, so a tab in column 9 goes on to 17.
      do {
        put_glyph(' ');
      } while ((cursor_column_ - 1) % 8 != 0);
      break;
    case kLineFeed:
    case kReturn:
      line_end();
      break;
    case kHome:
      device_.take_whole_display();
      cursor_row_ = 1;
      cursor_column_ = 1;
      break;
    case kFormFeed:
      clear_display();
      break;
    case kRight:
      move_right();
      break;
    case kLeft:
      move_left();
      break;
    case kUp:
      if (cursor_row_ > 1) {
        device_.take_whole_display();
        --cursor_row_;
      }
      break;
    case kDown:
      if (cursor_row_ < window_rows) ++cursor_row_;
      break;
    default:
      break;
  }
}

void Console::move_right() {
  if (cursor_column_ < width) {
    ++cursor_column_;
  } else if (cursor_row_ < window_rows) {
    ++cursor_row_;
    cursor_column_ = 1;
  } else {
    cursor_column_ = width;
  }
}

void Console::move_left() {
  if (cursor_column_ > 1) {
    // From a full row, column 81, this goes to 80, the last cell written.
    cursor_column_ = std::min(cursor_column_ - 1, width);
  } else if (cursor_row_ > 1) {
    device_.take_whole_display();
    --cursor_row_;
    cursor_column_ = width;
  }
}

void Console::write_redirected(std::string_view text) {
  std::string out;
  // The column is not wrapped in a long text and can pass 81; room is then negative and counts as
  // 0.
  const int room = width - (redirected_column_ - 1);
  if (text.size() > static_cast<std::size_t>(std::max(room, 0)) && redirected_column_ != 1) {
    out += "\r\n";
    redirected_column_ = 1;
  }
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code == kLineFeed || code == kReturn) {
      out += "\r\n";
      redirected_column_ = 1;
      continue;
    }
    out.push_back(c);
    if (code == kHome || code == kFormFeed) {
      redirected_column_ = 1;
    } else if (code == kTab) {
      redirected_column_ = next_tab_stop(redirected_column_);
    } else {
      ++redirected_column_;
    }
  }
  device_.write_standard_output(out);
}

void Console::sound_bell() { direct_output("\a"); }

void Console::direct_output(std::string_view bytes) {
  if (output_redirected_) {
    device_.write_standard_output(bytes);
    return;
  }
  for (const char c : bytes) teletype(static_cast<std::uint8_t>(c));
  // A bell alone must not take the display, so there may be nothing to show.
  if (display_taken_) show();
}

void Console::teletype(std::uint8_t byte) {
  if (byte == kBell) {
    if (display_taken_) show();
    device_.ring_bell();
    return;
  }
  take_display();
  switch (byte) {
    case kReturn:
      cursor_column_ = 1;
      break;
    case kLineFeed: {
      // line_end() returns to column 1, but a teletype line feed keeps its column.
      const int column = cursor_column_;
      line_end();
      cursor_column_ = column;
      break;
    }
    case kBackspace:
      if (cursor_column_ > 1) cursor_column_ = std::min(cursor_column_ - 1, width);
      break;
    default:
      // The wrap comes first, as the attribute is read from the cell about to be overwritten.
      if (cursor_column_ > width) line_end();
      display().put(cursor_row_, cursor_column_,
                    Cell{byte, display().cell(cursor_row_, cursor_column_).attribute});
      ++cursor_column_;
      break;
  }
}

void Console::wait_for_key() {
  device_.show_changes();
  device_.wait_for_key();
}

void Console::finish_console() {
  // Row 25 is blanked only if the program drew something.
  if (display_taken_) {
    foreground_ = 7;
    background_ = 0;
    text_attribute_ = 0x07;
    display().place_cursor(cursor_row_, std::min(cursor_column_, width));
    display().fill_rows(rows, rows, Cell{' ', 0x07});
    display().show_cursor();
    device_.show_changes();
  }
  device_.finish();
}

}  // namespace doorweft
