#include "platform/screen/display.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace doorweft {
namespace {

class Recorder : public DisplayListener {
 public:
  void before_scroll_up(int first_row, int last_row) override { scrolls.emplace_back(first_row, last_row); }
  std::vector<std::pair<int, int>> scrolls;
};

TEST(Display, PositionsOutsideAreIgnored) {
  Display display(25, 80);
  const Cell x{'x', 0x1F};
  for (const auto& [row, column] : std::vector<std::pair<int, int>>{{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, -1}}) {
    display.put(row, column, x);
    EXPECT_FALSE(display.known(row, column)) << row << "," << column;
    EXPECT_EQ(display.cell(row, column), Cell{}) << row << "," << column;
  }
  // The cursor stays on the display, however far off it is placed.
  const struct {
    int row, column, want_row, want_column;
  } placements[] = {{0, 0, 1, 1}, {-5, 90, 1, 80}, {26, -1, 25, 1}};
  for (const auto& p : placements) {
    display.place_cursor(p.row, p.column);
    EXPECT_EQ(display.cursor_row(), p.want_row) << p.row << "," << p.column;
    EXPECT_EQ(display.cursor_column(), p.want_column) << p.row << "," << p.column;
  }
  display.fill_rows(0, 0, x);
  display.fill_rows(26, 30, x);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) ASSERT_FALSE(display.known(row, column));
  }
}

// Rows 2 to 4 of five scroll: each moves up with whether it was ever written,
// the last becomes the blank, and the rows outside stay.
TEST(Display, ScrollMovesRowsAndWhatIsKnownOfThem) {
  Display display(5, 3);
  Recorder recorder;
  display.set_listener(&recorder);
  display.fill_rows(1, 1, Cell{'a', 7});
  display.fill_rows(3, 3, Cell{'c', 7});
  display.put(4, 2, Cell{'d', 7});
  display.fill_rows(5, 5, Cell{'e', 7});
  display.scroll_up(2, 4, Cell{' ', 0x10});
  EXPECT_EQ(recorder.scrolls, (std::vector<std::pair<int, int>>{{2, 4}}));
  const struct {
    int row, column;
    bool known;
    std::uint8_t glyph;
  } cells[] = {{1, 1, true, 'a'}, {2, 1, true, 'c'},  {2, 3, true, 'c'}, {3, 1, false, ' '},
               {3, 2, true, 'd'}, {4, 1, true, ' '},  {4, 3, true, ' '}, {5, 2, true, 'e'}};
  for (const auto& c : cells) {
    EXPECT_EQ(display.known(c.row, c.column), c.known) << c.row << "," << c.column;
    EXPECT_EQ(display.cell(c.row, c.column).glyph, c.glyph) << c.row << "," << c.column;
  }
  EXPECT_EQ(display.cell(4, 1).attribute, 0x10);
  // A one-row region only becomes the blank.
  display.scroll_up(5, 5, Cell{' ', 0x20});
  EXPECT_EQ(display.cell(5, 2), (Cell{' ', 0x20}));
  EXPECT_EQ(display.cell(4, 2).attribute, 0x10);
  // A region outside the display, or upside down, does nothing.
  display.scroll_up(6, 9, Cell{'z', 7});
  display.scroll_up(3, 2, Cell{'z', 7});
  EXPECT_EQ(recorder.scrolls.size(), 2u);
}

}  // namespace
}  // namespace doorweft
