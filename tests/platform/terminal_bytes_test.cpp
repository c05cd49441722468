// The exact bytes the terminal receives for fixed console sessions. The other
// renderer tests check what a terminal ends up showing; these also hold the
// renderer to its choice of sequences (the shortest moves, no repeated
// colours, no erase it can skip), which is what reaches every caller's line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screens.h"
#include "platform/terminal_display.h"
#include "support/escaped_text.h"

namespace doorweft {
namespace {

class RecordingDevice : public ConsoleDevice {
 public:
  RecordingDevice(int rows, int columns, int cursor_row) : shape_{rows, columns, true}, cursor_row_(cursor_row) {}

  ConsoleStart start() override {
    const ConsolePlacement placement = place_console(shape_, 25, 80, cursor_row_, 1);
    screen_.place_cursor(placement.cursor_row, placement.cursor_column);
    renderer_ = std::make_unique<TerminalDisplay>(screen_, shape_, placement.row_offset);
    return ConsoleStart{true, true, placement.cursor_row, placement.cursor_column};
  }
  Display& display() override { return screen_; }
  void show_changes() override {
    renderer_->show_changes();
    sent += renderer_->take_output();
  }
  void ring_bell() override {
    renderer_->bell();
    sent += renderer_->take_output();
  }
  void write_standard_output(std::string_view) override { ADD_FAILURE() << "not redirected"; }
  void wait_for_key() override {}
  void finish() override {
    renderer_->give_back();
    sent += renderer_->take_output();
  }

  std::string sent;

 private:
  TerminalShape shape_;
  int cursor_row_;
  Display screen_{25, 80};
  std::unique_ptr<TerminalDisplay> renderer_;
};

template <typename Session>
std::string sent_for(int rows, int columns, int cursor_row, Session session) {
  RecordingDevice device(rows, columns, cursor_row);
  Console console(device);
  console.start_console();
  session(console);
  console.finish_console();
  return testing::escaped(device.sent);
}

struct Session {
  const char* name;
  int rows, columns, cursor_row;  // the terminal, and its cursor's row at start
  void (*run)(Console&);
  const char* sent;               // escaped as in tests/support/escaped_text.h
};

TEST(TerminalBytes, FixedSessionsSendExactlyTheseBytes) {
  const Session sessions[] = {
      {"title screen", 25, 80, 1, [](Console& c) { show_title_screen(c); },
       R"(\x1B[H\x1B[0;37;40m\x1B[J\x1B[?25l\x1B[94m================================================)"
       R"(================================\x1B[4;21H\x1B[95mDOORWEFT  --  Version 1.0  --  00/00/00)"
       R"(\x1B[6H\x1B[91mConvert DORINFOx.DEF to DOOR.SYS File - Copyright (C) 1993 by Quorvex Softw)"
       R"(orks.\x1B[8;30H\x1B[97m=====  Quorvex  =====\x1B[10;4H\x1B[96mReads a DORINFOx.DEF drop fi)"
       R"(le and writes the matching DOOR.SYS for a door\x1B[12;19H\x1B[92mThe Loom Room BBS)"
       R"(\x1B[9C\x1B[93mNode 1  (503) 555-0142\x1B[13;19H\x1B[92mP.O. Box 4417)"
       R"(\x1B[13C\x1B[93mNode 2  (503) 555-0143\x1B[14;19H\x1B[92mFernhollow, OR 97999)"
       R"(\x1B[6C\x1B[93m300/1200/2400 Baud\x1B[17H\x1B[94m=========================================)"
       R"(=======================================\r\n\x1B[?25h\x1B[0m\x1B[?25h)"
       R"(\x1B[18H)"},
      // The first display operation on the last row scrolls the window once.
      {"usage screen from the last row", 25, 80, 25, [](Console& c) { show_usage_screen(c); },
       R"(\x1B[24H\x1B[1;24r\x1B[24H\n\x1B[0;37;40m\x1B[K\x07\x1B[?25l\n\x1B[K)"
       R"(\x1B[95mYou must specify the name of the (*.CFG) file!\r\n\x1B[KEx: DOORWEFT DOORWEFT.CFG)"
       R"(\r\n\x1B[K\n\x1B[K\x07\x1B[25H\x1B[J\x1B[24H\x1B[?25h\x1B[0m\x1B[r)"
       R"(\x1B[?25h\x1B[24H)"},
      // A short terminal scrolls with the cursor, and repaints when it goes home.
      {"lines on a short terminal", 10, 80, 1,
       [](Console& c) {
         for (int line = 1; line <= 14; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
         c.write_text("\v");
         c.write_text("top");
       },
       R"(\x1B[H\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nli)"
       R"(ne 7\r\nline 8\r\nline 9\r\n\n\x1B[9Hline 10\r\n\n\x1B[9Hline 11\r\n\n)"
       R"(\x1B[9Hline 12\r\n\n\x1B[9Hline 13\r\n\n\x1B[9Hline 14\x1B[H\x1B[2Jline 1\r\nline 2\r\nlin)"
       R"(e 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\nline 10)"
       R"(\x1B[Htop\x1B[?25h\x1B[0m\x1B[?25h\x1B[10H\n)"},
      // The band lower on a tall terminal, its columns cut at the terminal's width.
      {"title screen on a tall narrow terminal", 40, 60, 12, [](Console& c) { show_title_screen(c); },
       R"(\x1B[12H\x1B[0;37;40m\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n)"
       R"(\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n)"
       R"(\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n)"
       R"(\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\x1B[?25l\x1B[12H)"
       R"(\x1B[94m============================================================)"
       R"(\x1B[15;21H\x1B[95mDOORWEFT  --  Version 1.0  --  00/00/00\x1B[17H)"
       R"(\x1B[91mConvert DORINFOx.DEF to DOOR.SYS File - Copyright (C) 1993 b)"
       R"(\x1B[19;30H\x1B[97m=====  Quorvex  =====\x1B[21;4H\x1B[96mReads a DORINFOx.DEF drop file a)"
       R"(nd writes the matching DO\x1B[23;19H\x1B[92mThe Loom Room BBS\x1B[9C)"
       R"(\x1B[93mNode 1  (503) 55\x1B[24;19H\x1B[92mP.O. Box 4417\x1B[13C\x1B[93mNode 2  (503) 55)"
       R"(\x1B[25;19H\x1B[92mFernhollow, OR 97999\x1B[6C\x1B[93m300/1200/2400 Ba)"
       R"(\x1B[28H\x1B[94m============================================================\r\n)"
       R"(\x1B[?25h\x1B[0m\x1B[?25h\x1B[29H)"},
      {"colours, blinking and a cleared screen", 25, 80, 3,
       [](Console& c) {
         c.set_colors(14, 1);
         c.clear_screen();
         c.write_text("ab   cd");
         c.set_colors(20, 2);
         c.write_text_line("blink");
         c.write_text_line("");
         c.set_colors(7, 0);
         c.write_text("plain");
         c.write_text(ByteString(std::string(78, 'w')));
       },
       R"(\x1B[H\x1B[0;37;44m\x1B[J\x1B[?25l\x1B[93mab   cd\x1B[31;42;5mblink)"
       R"(\x1B[3H\x1B[37;40;25mplain\r\nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww)"
       R"(wwwwwwwwwwwwwwwwww\x1B[25H\x1B[J\x1B[4;79H\x1B[?25h\x1B[0m\x1B[?25h)"
       R"(\x1B[5H)"},
      // Up past a short terminal's top: the terminal is repainted around the cursor.
      {"the cursor climbs above a short terminal", 10, 80, 1,
       [](Console& c) {
         for (int line = 1; line <= 30; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
         c.write_text(ByteString(std::string(10, '\x1e')));
         c.write_text("up");
       },
       R"(\x1B[H\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nli)"
       R"(ne 7\r\nline 8\r\nline 9\r\n\n\x1B[9Hline 10\r\n\n\x1B[9Hline 11\r\n\n)"
       R"(\x1B[9Hline 12\r\n\n\x1B[9Hline 13\r\n\n\x1B[9Hline 14\r\n\n\x1B[9Hline 15\r\n\n)"
       R"(\x1B[9Hline 16\r\n\n\x1B[9Hline 17\r\n\n\x1B[9Hline 18\r\n\n\x1B[9Hline 19\r\n\n)"
       R"(\x1B[9Hline 20\r\n\n\x1B[9Hline 21\r\n\n\x1B[9Hline 22\r\n\n\x1B[9Hline 23\r\nline 24\r\n)"
       R"(\x1B[Jline 25\r\n\x1B[Jline 26\r\n\x1B[Jline 27\r\n\x1B[Jline 28\r\n)"
       R"(\x1B[Jline 29\r\n\x1B[Jline 30\r\n\x1B[J\x1B[H\x1B[2Jline 21\r\nline 22\r\nline 23\r\nline)"
       R"( 24\r\nline 25                                                                         \r)"
       R"(\nline 26                                                                         \r\nline)"
       R"( 27                                                                         \r\nline 28   )"
       R"(                                                                      \r\nline 29         )"
       R"(                                                                \r\nline 30               )"
       R"(                                                          \x1B[Hup)"
       R"(\x1B[?25h\x1B[0m\x1B[?25h\x1B[10H\n)"},
      // Rows blank again but for their first or their last column are erased.
      {"rows blanked again", 25, 80, 1,
       [](Console& c) {
         c.set_colors(7, 1);
         c.clear_screen();
         c.write_text("x");
         c.write_text("\v");
         c.write_text_line("");
         c.write_text(ByteString(std::string(79, ' ') + "y"));
         c.write_text("\v");
         c.write_text(ByteString(std::string(160, ' ')));
       },
       R"(\x1B[H\x1B[0;37;44m\x1B[J\x1B[?25lx\x1B[2;80Hy\x1B[H\x1B[K\r\n\x1B[K)"
       R"(\x1B[25H\x1B[40m\x1B[J\x1B[2;80H\x1B[?25h\x1B[0m\x1B[?25h\x1B[2H)"},
      // The cursor goes home on the terminal's first row once it shows again.
      {"home at the end", 25, 80, 1,
       [](Console& c) {
         c.write_text("abc");
         c.write_text("\v");
       },
       R"(\x1B[H\x1B[0;37;40mabc\x1B[?25l\x1B[25H\x1B[J\x1B[H\x1B[?25h\x1B[0m)"
       R"(\x1B[?25h\x1B[2H)"},
  };
  for (const Session& session : sessions) {
    EXPECT_EQ(sent_for(session.rows, session.columns, session.cursor_row, session.run), session.sent)
        << session.name;
  }
}

}  // namespace
}  // namespace doorweft
