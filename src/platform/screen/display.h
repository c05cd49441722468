// A character-cell display of our own, standing in for PC text memory: rows of
// cells (a code-page byte and an attribute byte each) and a hardware cursor,
// with the few BIOS-like operations the console needs.
// It is pure memory, of a fixed size so that building it cannot fail before
// anything could report the failure; a TerminalDisplay shows it on a terminal.
#ifndef DOORWEFT_PLATFORM_SCREEN_DISPLAY_H_
#define DOORWEFT_PLATFORM_SCREEN_DISPLAY_H_

#include <array>
#include <cstdint>

namespace doorweft {

struct Cell {
  std::uint8_t glyph = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Told before rows move, so that a terminal can move its own rows alike
// instead of repainting them (and can keep rows it never received).
class DisplayListener {
 public:
  virtual ~DisplayListener() = default;
  virtual void before_scroll_up(int first_row, int last_row) = 0;
};

class Display {
 public:
  // The PC text screen; a display of other dimensions is cut to fit in it.
  static constexpr int kMaxRows = 25;
  static constexpr int kMaxColumns = 80;

  Display(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Rows and columns count from 1. Positions outside the display are ignored.
  const Cell& cell(int row, int column) const;
  // False for a cell nothing has written since start: it still shows whatever
  // the screen held before us.
  bool known(int row, int column) const;
  void put(int row, int column, Cell cell);
  void fill_rows(int first_row, int last_row, Cell cell);
  // Rows first..last move up one row; the last one becomes `blank`.
  void scroll_up(int first_row, int last_row, Cell blank);

  void place_cursor(int row, int column);
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void hide_cursor() { cursor_visible_ = false; }
  void show_cursor() { cursor_visible_ = true; }
  bool cursor_visible() const { return cursor_visible_; }

  void set_listener(DisplayListener* listener) { listener_ = listener; }

 private:
  bool inside(int row, int column) const;
  std::size_t index(int row, int column) const;

  int rows_;
  int columns_;
  std::array<Cell, kMaxRows * kMaxColumns> cells_{};
  std::array<bool, kMaxRows * kMaxColumns> known_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = true;
  DisplayListener* listener_ = nullptr;
};

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_SCREEN_DISPLAY_H_
