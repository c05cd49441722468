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
  RecordingDevice(int rows, int columns) : shape_{rows, columns, true} {}

  // The console starts at home on a terminal it clears at its first drawing;
  // a new display has its cursor at home.
  ConsoleStart start() override {
    renderer_ = std::make_unique<TerminalDisplay>(screen_, shape_);
    return ConsoleStart{true, true, 1, 1};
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
  Display screen_{25, 80};
  std::unique_ptr<TerminalDisplay> renderer_;
};

template <typename Session>
std::string sent_for(int rows, int columns, Session session) {
  RecordingDevice device(rows, columns);
  Console console(device);
  console.start_console();
  session(console);
  console.finish_console();
  return testing::escaped(device.sent);
}

struct Session {
  const char* name;
  int rows, columns;  // the terminal
  void (*run)(Console&);
  std::string sent;  // escaped as in tests/support/escaped_text.h
};

// The title screen as the first drawing on the terminal, up to its last rule.
const std::string kTitleDrawn =
    R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40m\x1B[J\x1B[?25l\x1B[94m==============================)"
    R"(==================================================\x1B[4;21H\x1B[95mDOORWEFT  --  Version 1.)"
    R"(0  --  00/00/00\x1B[6H\x1B[91mConvert DORINFOx.DEF to DOOR.SYS File - Copyright (C) 1993 by )"
    R"(Quorvex Softworks.\x1B[8;30H\x1B[97m=====  Quorvex  =====\x1B[10;4H\x1B[96mReads a DORINFOx.)"
    R"(DEF drop file and writes the matching DOOR.SYS for a door\x1B[12;19H\x1B[92mThe Loom Room BB)"
    R"(S\x1B[9C\x1B[93mNode 1  (503) 555-0142\x1B[13;19H\x1B[92mP.O. Box 4417\x1B[13C\x1B[93mNode 2)"
    R"(  (503) 555-0143\x1B[14;19H\x1B[92mFernhollow, OR 97999\x1B[6C\x1B[93m300/1200/2400 Baud\x1B)"
    R"([17H\x1B[94m================================================================================)";

// 25 lines, more than the window's 24 rows hold: the window scrolls.
void write_lines_a_to_y(Console& console) {
  for (char line = 'A'; line <= 'Y'; ++line) console.write_text_line(ByteString(std::string(1, line)));
}

TEST(TerminalBytes, FixedSessionsSendExactlyTheseBytes) {
  const Session sessions[] = {
      {"title screen", 25, 80, [](Console& c) { show_title_screen(c); },
       kTitleDrawn + R"(\r\n\x1B[?25h\x1B[0m\x1B[?25h\x1B[18H)"},
      {"usage screen", 25, 80, [](Console& c) { show_usage_screen(c); },
       R"(\x07\x1B[0m\x1B[H\x1B[2J\x1B[?25l\x1B[2H\x1B[0;95;40mYou must specify the name of the (*.CFG)"
       R"() file!\r\nEx: DOORWEFT DOORWEFT.CFG\x07\x1B[25H\x1B[J\x1B[5H\x1B[?25h\x1B[0m\x1B[?25h\x1B[5)"
       R"(H)"},
      // A short terminal scrolls with the cursor, and repaints when it goes home.
      {"lines on a short terminal", 10, 80,
       [](Console& c) {
         for (int line = 1; line <= 14; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
         c.write_text("\v");
         c.write_text("top");
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline)"
       R"( 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\n\n\x1B[9Hline 10\r\n\n\x1B[9Hline 11\r\n\n\x1B)"
       R"([9Hline 12\r\n\n\x1B[9Hline 13\r\n\n\x1B[9Hline 14\x1B[H\x1B[2Jline 1\r\nline 2\r\nline 3\r\)"
       R"(nline 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\nline 10\x1B[Htop\x1B[?25h\x1B[0)"
       R"(m\x1B[?25h\x1B[10H\n)"},
      // A tall terminal keeps its rows below ours blank; columns are cut at its width.
      {"title screen on a tall narrow terminal", 40, 60, [](Console& c) { show_title_screen(c); },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40m\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1)"
       R"(B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[)"
       R"(K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\)"
       R"(r\n\x1B[K\x1B[?25l\x1B[H\x1B[94m============================================================)"
       R"(\x1B[4;21H\x1B[95mDOORWEFT  --  Version 1.0  --  00/00/00\x1B[6H\x1B[91mConvert DORINFOx.DEF)"
       R"( to DOOR.SYS File - Copyright (C) 1993 b\x1B[8;30H\x1B[97m=====  Quorvex  =====\x1B[10;4H\x1)"
       R"(B[96mReads a DORINFOx.DEF drop file and writes the matching DO\x1B[12;19H\x1B[92mThe Loom Ro)"
       R"(om BBS\x1B[9C\x1B[93mNode 1  (503) 55\x1B[13;19H\x1B[92mP.O. Box 4417\x1B[13C\x1B[93mNode 2 )"
       R"( (503) 55\x1B[14;19H\x1B[92mFernhollow, OR 97999\x1B[6C\x1B[93m300/1200/2400 Ba\x1B[17H\x1B[)"
       R"(94m============================================================\r\n\x1B[?25h\x1B[0m\x1B[?25h)"
       R"(\x1B[18H)"},
      {"colours, blinking and a cleared screen", 25, 80,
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
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;44m\x1B[J\x1B[?25l\x1B[93mab   cd\x1B[31;42;5mblink\x1B[)"
       R"(3H\x1B[37;40;25mplain\r\nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww)"
       R"(wwwwwwwwwww\x1B[25H\x1B[J\x1B[4;79H\x1B[?25h\x1B[0m\x1B[?25h\x1B[5H)"},
      // Up past a short terminal's top: the terminal is repainted around the cursor.
      {"the cursor climbs above a short terminal", 10, 80,
       [](Console& c) {
         for (int line = 1; line <= 30; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
         c.write_text(ByteString(std::string(10, '\x1e')));
         c.write_text("up");
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline)"
       R"( 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\n\n\x1B[9Hline 10\r\n\n\x1B[9Hline 11\r\n\n\x1B)"
       R"([9Hline 12\r\n\n\x1B[9Hline 13\r\n\n\x1B[9Hline 14\r\n\n\x1B[9Hline 15\r\n\n\x1B[9Hline 16\r)"
       R"(\n\n\x1B[9Hline 17\r\n\n\x1B[9Hline 18\r\n\n\x1B[9Hline 19\r\n\n\x1B[9Hline 20\r\n\n\x1B[9Hl)"
       R"(ine 21\r\n\n\x1B[9Hline 22\r\n\n\x1B[9Hline 23\r\nline 24\r\n\x1B[Jline 25\r\n\x1B[Jline 26\)"
       R"(r\n\x1B[Jline 27\r\n\x1B[Jline 28\r\n\x1B[Jline 29\r\n\x1B[Jline 30\r\n\x1B[J\x1B[H\x1B[2Jli)"
       R"(ne 21\r\nline 22\r\nline 23\r\nline 24\r\nline 25                                           )"
       R"(                              \r\nline 26                                                   )"
       R"(                      \r\nline 27                                                           )"
       R"(              \r\nline 28                                                                   )"
       R"(      \r\nline 29                                                                         \r)"
       R"(\nline 30                                                                         \x1B[Hup\x)"
       R"(1B[?25h\x1B[0m\x1B[?25h\x1B[10H\n)"},
      // Rows blank again but for their first or their last column are erased.
      {"rows blanked again", 25, 80,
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
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;44m\x1B[J\x1B[?25lx\x1B[2;80Hy\x1B[H\x1B[K\r\n\x1B[K\x1B)"
       R"([25H\x1B[40m\x1B[J\x1B[2;80H\x1B[?25h\x1B[0m\x1B[?25h\x1B[2H)"},
      // The cursor goes home on the terminal's first row once it shows again.
      {"home at the end", 25, 80,
       [](Console& c) {
         c.write_text("abc");
         c.write_text("\v");
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40mabc\x1B[?25l\x1B[25H\x1B[J\x1B[H\x1B[?25h\x1B[0m\x1B[)"
       R"(?25h\x1B[2H)"},
      // Black is sent even right after the reset, which leaves the default colour.
      {"black text first", 25, 80,
       [](Console& c) {
         c.set_colors(0, 7);
         c.write_text("black on white");
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;30;47mblack on white\x1B[?25l\x1B[25H\x1B[40m\x1B[J\x1B[1;1)"
       R"(5H\x1B[?25h\x1B[0m\x1B[?25h\x1B[2H)"},
      // The window scrolls inside its margins, which are set once for all its scrolls.
      {"the window scrolls three times", 25, 80,
       [](Console& c) {
         for (int line = 1; line <= 27; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline 5)"
       R"(\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\nline 10\r\nline 11\r\nline 12\r\nline 13\r\nline 14)"
       R"(\r\nline 15\r\nline 16\r\nline 17\r\nline 18\r\nline 19\r\nline 20\r\nline 21\r\nline 22\r\nlin)"
       R"(e 23\r\nline 24\x1B[1;24r\x1B[24H\n\x1B[Kline 25\r\n\x1B[Kline 26\r\n\x1B[Kline 27\r\n\x1B[K\x1)"
       R"(B[25H\x1B[J\x1B[24H\x1B[?25h\x1B[0m\x1B[r\x1B[?25h\x1B[24H)"},
      // Cells passed over are skipped with the shortest forward move.
      {"letters over the title's rule", 25, 80,
       [](Console& c) {
         show_title_screen(c);
         c.write_text("\v");
         c.write_text(ByteString(std::string(20, '\x1c')));
         // One at a time: each is shown before the next.
         for (const char* text : {"x", "\x1c", "y", "\x1c\x1c", "z"}) c.write_text(text);
       },
       kTitleDrawn + R"(\x1B[1;21H\x1B[37mx\x1B[Cy\x1B[2Cz\x1B[?25h\x1B[0m\x1B[?25h\x1B[18H)"},
      // Text in the last column only still keeps the prompt off its row.
      {"text in the last column", 25, 80,
       [](Console& c) {
         show_title_screen(c);
         c.write_text(ByteString(std::string(79, ' ') + "z"));
       },
       kTitleDrawn + R"(\x1B[18;80H\x1B[37mz\x1B[18;80H\x1B[?25h\x1B[0m\x1B[?25h\x1B[19H)"},
      // With nothing of ours on the screen the prompt takes the cursor's row.
      {"a screen cleared in colour and nothing written", 25, 80,
       [](Console& c) {
         c.set_colors(7, 1);
         c.clear_screen();
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;44m\x1B[J\x1B[?25l\x1B[25H\x1B[40m\x1B[J\x1B[H\x1B[?25h\x1B[0m\x1B[)"
       R"(?25h\x1B[H)"},
      // A terminal one column wide still scrolls the window in its margins.
      {"the window scrolls on a terminal one column wide", 25, 1,
       write_lines_a_to_y,
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40mA\x1B[?25l\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\)"
       R"(nK\r\nL\r\nM\r\nN\r\nO\r\nP\r\nQ\r\nR\r\nS\r\nT\r\nU\r\nV\r\nW\r\nX\x1B[1;24r\x1B[24H\n\x1B[KY)"
       R"(\r\n\x1B[K\x1B[25H\x1B[J\x1B[24H\x1B[?25h\x1B[0m\x1B[r\x1B[?25h\x1B[24H)"},
      // And one a single row high.
      {"the window scrolls on a terminal one row high", 1, 80,
       write_lines_a_to_y,
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\n\x1B[?25l\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[0;37;40mX\r\n\x1B[)"
       R"(JY\r\n\x1B[J\x1B[?25h\x1B[0m\x1B[?25h\x1B[H)"},
      // The prompt takes the cursor's row, which is blank, on a short terminal
      // that followed the cursor down.
      {"the cursor goes up on a short terminal that scrolled", 10, 80,
       [](Console& c) {
         c.write_text_line("top");
         c.write_text(ByteString(std::string(20, '\x1f')));
         c.write_text(ByteString(std::string(3, '\x1e')));
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40mtop\x1B[?25l\x1B[10H\n\n\n\n\n\n\n\n\n\n\n\n\x1B[7H\x1B[)"
       R"(?25h\x1B[0m\x1B[?25h\x1B[7H)"},
      // Changed cells with an unchanged one between them, shown at once: the
      // one between is sent again, which is shorter than a move over it.
      {"two changes one cell apart", 25, 80,
       [](Console& c) {
         c.write_text("abc");
         c.write_text("\v");
         c.write_text("x\x1cz");
       },
       R"(\x1B[0m\x1B[H\x1B[2J\x1B[H\x1B[0;37;40mabc\x1B[?25l\rxbz\x1B[25H\x1B[J\x1B[1;4H\x1B[?25h\x1B[0m\x1B[?25h)"
       R"(\x1B[2H)"},
  };
  for (const Session& session : sessions) {
    EXPECT_EQ(sent_for(session.rows, session.columns, session.run), session.sent)
        << session.name;
  }
}

}  // namespace
}  // namespace doorweft
