/*
 * Keeps the grid in fixed arrays, packed by the actual column count, with a flag beside each cell.
 * Writes go through put, which drops positions outside the grid and sets the flag. Scrolling moves
 * cells and flags together.
 */
#include "platform/screen/display.h"

#include <algorithm>

namespace doorweft {

Display::Display(int rows, int columns)
    : rows_(std::clamp(rows, 1, kMaxRows)), columns_(std::clamp(columns, 1, kMaxColumns)) {}

bool Display::inside(int row, int column) const {
  return row >= 1 && row <= rows_ && column >= 1 && column <= columns_;
}

// The position must already be checked or clipped: row 0 would turn negative and wrap to a huge
// index.
std::size_t Display::index(int row, int column) const {
  return static_cast<std::size_t>((row - 1) * columns_ + (column - 1));
}

const Cell& Display::cell(int row, int column) const {
  // Static because the caller gets a reference that outlives this call.
  static const Cell outside;
  return inside(row, column) ? cells_[index(row, column)] : outside;
}

bool Display::known(int row, int column) const {
  return inside(row, column) && known_[index(row, column)];
}

void Display::put(int row, int column, Cell cell) {
  if (!inside(row, column)) return;
  cells_[index(row, column)] = cell;
  known_[index(row, column)] = true;
}

void Display::fill_rows(int first_row, int last_row, Cell cell) {
  for (int row = std::max(first_row, 1); row <= std::min(last_row, rows_); ++row) {
    for (int column = 1; column <= columns_; ++column) put(row, column, cell);
  }
}

void Display::scroll_up(int first_row, int last_row, Cell blank) {
  first_row = std::max(first_row, 1);
  last_row = std::min(last_row, rows_);
  if (first_row > last_row) return;
  // Told after clipping, while the cells still hold their old contents.
  if (listener_ != nullptr) listener_->before_scroll_up(first_row, last_row);
  const auto row_length = static_cast<std::ptrdiff_t>(columns_);
  const auto first = static_cast<std::ptrdiff_t>(index(first_row, 1));
  const auto end = static_cast<std::ptrdiff_t>(index(last_row, 1)) + row_length;
  // With 3 columns, scrolling rows 2 to 4 copies cells 6-11 onto 3-8, front to back, so
  // overlapping cells are read before they are overwritten. One row copies nothing.
  std::copy(cells_.begin() + first + row_length, cells_.begin() + end, cells_.begin() + first);
  std::copy(known_.begin() + first + row_length, known_.begin() + end, known_.begin() + first);
  // Not fill_rows: GCC 12 at -O2 for i386 drops that inlined call here.
  for (int column = 1; column <= columns_; ++column) put(last_row, column, blank);
}

void Display::place_cursor(int row, int column) {
  cursor_row_ = std::clamp(row, 1, rows_);
  cursor_column_ = std::clamp(column, 1, columns_);
}

}  // namespace doorweft
