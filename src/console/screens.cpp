/*
 * Draws the two fixed screens as a run of colour changes and line writes on the caller's Console.
 * Nothing is placed by row number: each line end moves the cursor down, so the order of the writes
 * is the layout. The colour set last stays in force, and both screens finish in light grey for
 * whatever is written next.
 */
#include "console/screens.h"

#include <cstdint>

#include "strings/strings.h"

namespace doorweft {
namespace {

enum Colour : int {
  kLightGrey = 7,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

constexpr const char* kTitle = "DOORWEFT  --  Version 1.0  --  00/00/00";
constexpr const char* kPurpose = "Convert DORINFOx.DEF to DOOR.SYS File - ";
// kPurpose and kNotice are 40 characters each, so joined they fill the row with no blanks; one
// more character would make print_centered raise.
constexpr const char* kNotice = "Copyright (C) 1993 by Quorvex Softworks.";
constexpr const char* kMaker = "=====  Quorvex  =====";
constexpr const char* kDescription =
    "Reads a DORINFOx.DEF drop file and writes the matching DOOR.SYS for a door";

// Left texts start their words in column 19, right texts in column 45.
struct ContactRow {
  const char* left;
  const char* right;
};
// Each right text carries the padding that depends on its left text: 18 blanks, 17 characters and
// 9 blanks make 44, so the words start in column 45. A longer left text needs a right text with
// fewer leading blanks.
constexpr ContactRow kContacts[] = {
    {"                  The Loom Room BBS", "         Node 1  (503) 555-0142"},
    {"                  P.O. Box 4417", "             Node 2  (503) 555-0143"},
    {"                  Fernhollow, OR 97999", "      300/1200/2400 Baud"},
};

void colours(Console& console, int foreground) { console.set_colors(foreground, 0); }

void rule_row(Console& console) { console.write_text_line(repeat_char(80, "=")); }

}  // namespace

void print_centered(Console& console, const ByteString& text) {
  const auto room = static_cast<std::int16_t>(80 - length(text));
  // Half the room rounded down, negative room included; integer arithmetic
  // spares the maths library.
  const int blanks = (room - (room < 0 ? 1 : 0)) / 2;
  // For 81 characters room and blanks are both -1, so the call fails while the row is being built,
  // before anything is written.
  console.write_text_line(concat(repeat_char(blanks, " "), text));
}

void show_usage_screen(Console& console) {
  colours(console, kLightMagenta);
  console.sound_bell();
  console.write_text_line("");
  console.write_text_line("You must specify the name of the (*.CFG) file!");
  console.write_text_line("Ex: DOORWEFT DOORWEFT.CFG");
  console.write_text_line("");
  console.sound_bell();
  colours(console, kLightGrey);
}

void show_title_screen(Console& console) {
  console.clear_screen();
  colours(console, kLightBlue);
  rule_row(console);
  console.write_text_line("");
  console.write_text_line("");
  colours(console, kLightMagenta);
  print_centered(console, kTitle);
  console.write_text_line("");
  colours(console, kLightRed);
  print_centered(console, concat(kPurpose, kNotice));
  console.write_text_line("");
  colours(console, kWhite);
  print_centered(console, kMaker);
  console.write_text_line("");
  colours(console, kLightCyan);
  print_centered(console, kDescription);
  console.write_text_line("");
  for (const ContactRow& row : kContacts) {
    colours(console, kLightGreen);
    // No line end here, so the right text continues the same row.
    console.write_text(row.left);
    colours(console, kYellow);
    console.write_text_line(row.right);
  }
  console.write_text_line("");
  console.write_text_line("");
  colours(console, kLightBlue);
  rule_row(console);
  colours(console, kLightGrey);
}

}  // namespace doorweft
