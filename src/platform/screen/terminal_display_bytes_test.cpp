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
#include "platform/screen/terminal_display.h"
#include "support/escaped_text.h"

namespace doorweft {
namespace {

class RecordingDevice : public ConsoleDevice {
 public:
  explicit RecordingDevice(const TerminalShape& shape) : shape_(shape) {}

  // The console starts at home, drawn where the terminal's cursor stands; a
  // new display has its cursor at home.
  ConsoleStart start() override {
    renderer_ = std::make_unique<TerminalDisplay>(screen_, shape_);
    return ConsoleStart{true, true, 1, 1};
  }
  Display& display() override { return screen_; }
  void show_changes() override {
    renderer_->show_changes();
    sent += renderer_->take_output();
  }
  void take_whole_display() override { renderer_->take_whole_display(); }
  void ring_bell() override {
    renderer_->bell();
    sent += renderer_->take_output();
  }
  void write_standard_output(std::string_view) override { ADD_FAILURE() << "not redirected"; }
  void wait_for_key() override {}
  void finish() override {
    renderer_->restore();
    sent += renderer_->take_output();
  }

  std::string sent;

 private:
  TerminalShape shape_;
  Display screen_{25, 80};
  std::unique_ptr<TerminalDisplay> renderer_;
};

template <typename Session>
std::string sent_for(const TerminalShape& shape, Session session) {
  RecordingDevice device(shape);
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
  bool sequences = true;  // false: a dumb terminal
  bool colours = true;    // false: NO_COLOR
};

// The title screen as the first drawing on the terminal, up to its last rule.
const std::string kTitleDrawn =
    R"(\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[0;37;40m\x1B[J\x1)"
    R"(B[?25l\x1B[94m================================================================================\x1B[4)"
    R"(;21H\x1B[95mDOORWEFT  --  Version 1.0  --  00/00/00\x1B[6H\x1B[91mConvert DORINFOx.DEF to DOOR.SYS F)"
    R"(ile - Copyright (C) 1993 by Quorvex Softworks.\x1B[8;30H\x1B[97m=====  Quorvex  =====\x1B[10;4H\x1B[)"
    R"(96mReads a DORINFOx.DEF drop file and writes the matching DOOR.SYS for a door\x1B[12;19H\x1B[92mThe )"
    R"(Loom Room BBS\x1B[9C\x1B[93mNode 1  (503) 555-0142\x1B[13;19H\x1B[92mP.O. Box 4417\x1B[13C\x1B[93mNo)"
    R"(de 2  (503) 555-0143\x1B[14;19H\x1B[92mFernhollow, OR 97999\x1B[6C\x1B[93m300/1200/2400 Baud\x1B[17H)"
    R"(\x1B[94m================================================================================)";

// 25 lines, more than the window's 24 rows hold: the window scrolls.
void write_lines_a_to_y(Console& console) {
  for (char line = 'A'; line <= 'Y'; ++line) console.write_text_line(ByteString(std::string(1, line)));
}

TEST(TerminalBytes, FixedSessionsSendExactlyTheseBytes) {
  const Session sessions[] = {
      {"title screen", 25, 80, [](Console& c) { show_title_screen(c); },
       kTitleDrawn + R"(\r\n\x1B[?25h\x1B[0m\x1B[?25h\x1B[18H)"},
      {"usage screen", 25, 80, [](Console& c) { show_usage_screen(c); },
       R"(\x07\x1B[?25l\r\n\x1B[0;95;40mYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEF)"
       R"(T.CFG\x07\r\n\r\n\x1B[?25h\x1B[0m\x1B[?25h)"},
      // Drawn down from the cursor, the terminal scrolling at its bottom;
      // going home takes the whole display and draws it again.
      {"lines on a short terminal", 10, 80,
       [](Console& c) {
         for (int line = 1; line <= 14; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
         c.write_text("\v");
         c.write_text("top");
       },
       R"(\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r)"
       R"(\nline 9\r\nline 10\r\nline 11\r\nline 12\r\nline 13\r\nline 14\x1B[0m\x1B[10H\n\n\n\n\n\n\n\n\n\n\x)"
       R"(1B[H\x1B[2J\x1B[0;37;40mline 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8)"
       R"(\r\nline 9\r\nline 10\x1B[Htop\x1B[?25h\x1B[0m\x1B[?25h\x1B[10H\n)"},
      // A tall terminal keeps its rows below ours blank; columns are cut at its width.
      {"title screen on a tall narrow terminal", 40, 60, [](Console& c) { show_title_screen(c); },
       R"(\x1B[0m\x1B[40H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[)"
       R"(H\x1B[2J\x1B[0;37;40m\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\)"
       R"(n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\)"
       R"(n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\r\n\x1B[K\x1B[?25l\x1B[H\x1B[94m==========)"
       R"(==================================================\x1B[4;21H\x1B[95mDOORWEFT  --  Version 1.0  --  0)"
       R"(0/00/00\x1B[6H\x1B[91mConvert DORINFOx.DEF to DOOR.SYS File - Copyright (C) 1993 b\x1B[8;30H\x1B[97m)"
       R"(=====  Quorvex  =====\x1B[10;4H\x1B[96mReads a DORINFOx.DEF drop file and writes the matching DO\x1B)"
       R"([12;19H\x1B[92mThe Loom Room BBS\x1B[9C\x1B[93mNode 1  (503) 55\x1B[13;19H\x1B[92mP.O. Box 4417\x1B[)"
       R"(13C\x1B[93mNode 2  (503) 55\x1B[14;19H\x1B[92mFernhollow, OR 97999\x1B[6C\x1B[93m300/1200/2400 Ba\x1)"
       R"(B[17H\x1B[94m============================================================\r\n\x1B[?25h\x1B[0m\x1B[?2)"
       R"(5h\x1B[18H)"},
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
       R"(\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[0;37;44m\x1B[J\x1)"
       R"(B[?25l\x1B[93mab   cd\x1B[31;42;5mblink\x1B[3H\x1B[37;40;25mplain\r\nwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww)"
       R"(wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\x1B[25H\x1B[J\x1B[4;79H\x1B[?25h\x1B[0m\x1B[?25h\x1B)"
       R"([5H)"},
      // Up past a short terminal's top: the terminal is repainted around the cursor.
      {"the cursor climbs above a short terminal", 10, 80,
       [](Console& c) {
         for (int line = 1; line <= 30; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
         c.write_text(ByteString(std::string(10, '\x1e')));
         c.write_text("up");
       },
       R"(\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r)"
       R"(\nline 9\r\nline 10\r\nline 11\r\nline 12\r\nline 13\r\nline 14\r\nline 15\r\nline 16\r\nline 17\r\n)"
       R"(line 18\r\nline 19\r\nline 20\r\nline 21\r\nline 22\r\nline 23\r\nline 24\r\nline 25\r\nline 26\r\nl)"
       R"(ine 27\r\nline 28\r\nline 29\r\nline 30\r\n\x1B[0m\x1B[10H\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[0;37)"
       R"(;40mline 12\r\nline 13\r\nline 14\r\nline 15\r\nline 16\r\nline 17\r\nline 18\r\nline 19\r\nline 20\)"
       R"(r\nline 21\rup\x1B[?25h\x1B[0m\x1B[?25h\x1B[10H\n)"},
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
       R"(\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[0;37;44m\x1B[J\x1)"
       R"(B[?25lx\x1B[2;80Hy\x1B[H\x1B[K\r\n\x1B[K\x1B[25H\x1B[40m\x1B[J\x1B[2;80H\x1B[?25h\x1B[0m\x1B[?25h\x1)"
       R"(B[2H)"},
      // Going home takes the display whole: drawn again, the cursor on its top row.
      {"home at the end", 25, 80,
       [](Console& c) {
         c.write_text("abc");
         c.write_text("\v");
       },
       R"(\x1B[0;37;40mabc\x1B[?25l\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B)"
       R"([2J\x1B[0;37;40mabc\x1B[25H\x1B[J\x1B[H\x1B[?25h\x1B[0m\x1B[?25h\x1B[2H)"},
      // Black is sent even as the first colour: the terminal's own may be another.
      {"black text first", 25, 80,
       [](Console& c) {
         c.set_colors(0, 7);
         c.write_text("black on white");
       },
       R"(\x1B[0;30;47mblack on white\x1B[?25l\x1B[?25h\x1B[0m\x1B[?25h\r\n)"},
      // The window scrolls inside its margins, which are set once for all its scrolls.
      {"the window scrolls three times", 25, 80,
       [](Console& c) {
         c.clear_screen();
         for (int line = 1; line <= 27; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
       },
       R"(\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[0;37;40m\x1B[J\x1)"
       R"(B[?25lline 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\nline)"
       R"( 10\r\nline 11\r\nline 12\r\nline 13\r\nline 14\r\nline 15\r\nline 16\r\nline 17\r\nline 18\r\nline )"
       R"(19\r\nline 20\r\nline 21\r\nline 22\r\nline 23\r\nline 24\x1B[1;24r\x1B[24H\n\x1B[Kline 25\r\n\x1B[K)"
       R"(line 26\r\n\x1B[Kline 27\r\n\x1B[K\x1B[?25h\x1B[0m\x1B[r\x1B[?25h\x1B[24H)"},
      // Before the display is taken whole the window scrolls as the terminal
      // does, by a line feed at the cursor.
      {"the window scrolls below the shell's cursor", 25, 80,
       [](Console& c) {
         for (int line = 1; line <= 27; ++line) c.write_text_line(ByteString("line " + std::to_string(line)));
       },
       R"(\x1B[0;37;40mline 1\x1B[?25l\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r)"
       R"(\nline 9\r\nline 10\r\nline 11\r\nline 12\r\nline 13\r\nline 14\r\nline 15\r\nline 16\r\nline 17\r\n)"
       R"(line 18\r\nline 19\r\nline 20\r\nline 21\r\nline 22\r\nline 23\r\nline 24\r\nline 25\r\nline 26\r\nl)"
       R"(ine 27\r\n\x1B[?25h\x1B[0m\x1B[?25h)"},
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
       R"(\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[0;37;44m\x1B[J\x1)"
       R"(B[?25l\x1B[25H\x1B[40m\x1B[J\x1B[H\x1B[?25h\x1B[0m\x1B[?25h\x1B[H)"},
      // A terminal one column wide still scrolls the window in its margins.
      {"the window scrolls on a terminal one column wide", 25, 1,
       [](Console& c) {
         c.clear_screen();
         write_lines_a_to_y(c);
       },
       R"(\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[0;37;40m\x1B[J\x1)"
       R"(B[?25lA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK\r\nL\r\nM\r\nN\r\nO\r\nP\r\nQ\r\nR\r\nS\r\)"
       R"(nT\r\nU\r\nV\r\nW\r\nX\x1B[1;24r\x1B[24H\n\x1B[KY\r\n\x1B[K\x1B[?25h\x1B[0m\x1B[r\x1B[?25h\x1B[24H)"},
      // And one a single row high.
      {"the window scrolls on a terminal one row high", 1, 80,
       [](Console& c) {
         c.clear_screen();
         write_lines_a_to_y(c);
       },
       R"(\x1B[0m\x1B[H\n\x1B[H\x1B[2J\x1B[0;37;40m\x1B[J\x1B[?25l\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x)"
       R"(1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J)"
       R"(\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[J\n\x1B[JX\r\n\x1B[JY\r\n\x1B[J\x1B[?25h\x1B[0m\x1B[?25h\x1B[H)"},
      // Below the shell's cursor the terminal's own scrolling does.
      {"lines below the cursor on a terminal one row high", 1, 80, write_lines_a_to_y,
       R"(\x1B[0;37;40mA\x1B[?25l\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK\r\nL\r\nM\r\nN\r\nO\r\nP\r)"
       R"(\nQ\r\nR\r\nS\r\nT\r\nU\r\nV\r\nW\r\nX\r\nY\r\n\x1B[?25h\x1B[0m\x1B[?25h)"},
      // The prompt takes the cursor's row, which is blank, on a short terminal
      // that followed the cursor down.
      {"the cursor goes up on a short terminal that scrolled", 10, 80,
       [](Console& c) {
         c.write_text_line("top");
         c.write_text(ByteString(std::string(20, '\x1f')));
         c.write_text(ByteString(std::string(3, '\x1e')));
       },
       R"(\x1B[0;37;40mtop\x1B[?25l\x1B[0m\x1B[10H\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[10H\x1B[?25h\x1B[0m\x1)"
       R"(B[?25h\x1B[10H)"},
      // Changed cells with an unchanged one between them, shown at once: the
      // one between is sent again, which is shorter than a move over it.
      {"two changes one cell apart", 25, 80,
       [](Console& c) {
         c.write_text("abc");
         c.write_text("\v");
         c.write_text("x\x1cz");
       },
       R"(\x1B[0;37;40mabc\x1B[?25l\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B)"
       R"([2J\x1B[0;37;40mabc\rxbz\x1B[25H\x1B[J\x1B[1;4H\x1B[?25h\x1B[0m\x1B[?25h\x1B[2H)"},
      // A line drawn below the shell's cursor, then the title screen: the
      // terminal's lines go to its scrollback before it is cleared.
      {"a message, then the title screen", 25, 80,
       [](Console& c) {
         c.write_text_line("message");
         show_title_screen(c);
       },
       R"(\x1B[0;37;40mmessage\x1B[?25l\x1B[0m\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H)"
       R"(\x1B[2J\x1B[0;37;40m\x1B[J\x1B[94m==================================================================)"
       R"(==============\x1B[4;21H\x1B[95mDOORWEFT  --  Version 1.0  --  00/00/00\x1B[6H\x1B[91mConvert DORINF)"
       R"(Ox.DEF to DOOR.SYS File - Copyright (C) 1993 by Quorvex Softworks.\x1B[8;30H\x1B[97m=====  Quorvex  )"
       R"(=====\x1B[10;4H\x1B[96mReads a DORINFOx.DEF drop file and writes the matching DOOR.SYS for a door\x1)"
       R"(B[12;19H\x1B[92mThe Loom Room BBS\x1B[9C\x1B[93mNode 1  (503) 555-0142\x1B[13;19H\x1B[92mP.O. Box 44)"
       R"(17\x1B[13C\x1B[93mNode 2  (503) 555-0143\x1B[14;19H\x1B[92mFernhollow, OR 97999\x1B[6C\x1B[93m300/12)"
       R"(00/2400 Baud\x1B[17H\x1B[94m========================================================================)"
       R"(========\r\n\x1B[?25h\x1B[0m\x1B[?25h\x1B[18H)"},
      {"usage screen on a dumb terminal", 25, 80, [](Console& c) { show_usage_screen(c); },
       R"(\x07\r\nYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG\x07\r\n\r\n)",
       false, false},
      {"title screen on a dumb terminal", 25, 80, [](Console& c) { show_title_screen(c); },
       R"(================================================================================\r\n\r\n\r\n        )"
       R"(            DOORWEFT  --  Version 1.0  --  00/00/00\r\n\r\nConvert DORINFOx.DEF to DOOR.SYS File - C)"
       R"(opyright (C) 1993 by Quorvex Softworks.\r\n\r\n                             =====  Quorvex  =====\r\)"
       R"(n\r\n   Reads a DORINFOx.DEF drop file and writes the matching DOOR.SYS for a door\r\n\r\n          )"
       R"(        The Loom Room BBS         Node 1  (503) 555-0142\r\n                  P.O. Box 4417         )"
       R"(    Node 2  (503) 555-0143\r\n                  Fernhollow, OR 97999      300/1200/2400 Baud\r\n\r\n)"
       R"(\r\n================================================================================\r\n)", false,
       false},
      // Placed as usual, never coloured.
      {"usage screen without colour", 25, 80, [](Console& c) { show_usage_screen(c); },
       R"(\x07\x1B[?25l\r\nYou must specify the name of the (*.CFG) file!\r\nEx: DOORWEFT DOORWEFT.CFG\x07\r\n)"
       R"(\r\n\x1B[?25h\x1B[?25h)", true, false},
      {"title screen without colour", 25, 80, [](Console& c) { show_title_screen(c); },
       R"(\x1B[25H\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\x1B[H\x1B[2J\x1B[?25l====================)"
       R"(============================================================\x1B[4;21HDOORWEFT  --  Version 1.0  -- )"
       R"( 00/00/00\x1B[6HConvert DORINFOx.DEF to DOOR.SYS File - Copyright (C) 1993 by Quorvex Softworks.\x1B)"
       R"([8;30H=====  Quorvex  =====\x1B[10;4HReads a DORINFOx.DEF drop file and writes the matching DOOR.SYS)"
       R"( for a door\x1B[12;19HThe Loom Room BBS\x1B[9CNode 1  (503) 555-0142\x1B[13;19HP.O. Box 4417\x1B[13C)"
       R"(Node 2  (503) 555-0143\x1B[14;19HFernhollow, OR 97999\x1B[6C300/1200/2400 Baud\x1B[17H==============)"
       R"(==================================================================\r\n\x1B[?25h\x1B[?25h\x1B[18H)",
       true, false},
      // A dumb terminal cannot go up: the display starts again below.
      {"going home on a dumb terminal", 25, 80,
       [](Console& c) {
         c.write_text_line("first");
         c.write_text("\vtop");
         c.write_text_line("");
       },
       R"(first\r\ntopst\r\n)", false, false},
  };
  for (const Session& session : sessions) {
    const TerminalShape shape{session.rows, session.columns, true, session.sequences, session.colours};
    EXPECT_EQ(sent_for(shape, session.run), session.sent)
        << session.name;
  }
}

}  // namespace
}  // namespace doorweft
