// The whole code page, byte by byte, against the chart of the PC's glyphs.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace doorweft {
namespace {

std::u32string glyphs_of_row(int row) {
  std::u32string glyphs;
  for (int column = 0; column < 16; ++column) {
    glyphs.push_back(cp437_to_unicode(static_cast<std::uint8_t>(row * 16 + column)));
  }
  return glyphs;
}

TEST(Cp437, EveryByteShowsItsGlyphFromTheChart) {
  // Row n holds bytes 16n to 16n + 15; byte 0 is a blank, byte 255 a no-break space.
  const std::u32string chart[16] = {
      U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼", U" !\"#$%&'()*+,-./", U"0123456789:;<=>?",
      U"@ABCDEFGHIJKLMNO", U"PQRSTUVWXYZ[\\]^_", U"`abcdefghijklmno", U"pqrstuvwxyz{|}~⌂",
      U"ÇüéâäàåçêëèïîìÄÅ", U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", U"áíóúñÑªº¿⌐¬½¼¡«»", U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
      U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧", U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", U"αßΓπΣσµτΦΘΩδ∞φε∩", U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
  };
  for (int row = 0; row < 16; ++row) {
    const std::u32string shown = glyphs_of_row(row);
    for (int column = 0; column < 16; ++column) {
      EXPECT_EQ(static_cast<std::uint32_t>(shown[static_cast<std::size_t>(column)]),
                static_cast<std::uint32_t>(chart[row][static_cast<std::size_t>(column)]))
          << "byte " << row * 16 + column;
    }
  }
}

// Outside a UTF-8 locale a byte goes out as itself, except where it would act
// on the terminal: 0 is a blank, the other controls show as '?'.
TEST(Cp437, RawGlyphsOfEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const char want = byte == 0                                             ? ' '
                      : byte < 32 || byte == 127 || (byte >= 128 && byte < 160) ? '?'
                                                                              : static_cast<char>(byte);
    EXPECT_EQ(raw_glyph(static_cast<std::uint8_t>(byte)), want) << byte;
  }
}

}  // namespace
}  // namespace doorweft
