/*
 * Reads a row of the in-memory screen back as text, one byte for each column.
 */
#include "support/fake_console_device.h"

namespace doorweft::testing {

std::string FakeConsoleDevice::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).glyph));
  }
  return text;
}

}  // namespace doorweft::testing
