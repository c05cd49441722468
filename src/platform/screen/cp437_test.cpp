// The whole code page, byte by byte, against the chart of the PC's glyphs.
#include "platform/screen/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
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

TEST(Cp437, SymbolGlyphsOfTheControlCodes) {
  struct Glyph {
    std::uint8_t byte;
    char32_t shown;
  };
  for (const Glyph g : {Glyph{0, U' '}, Glyph{1, U'☺'}, Glyph{7, U'•'}, Glyph{10, U'◙'},
                        Glyph{13, U'♪'}, Glyph{27, U'←'}, Glyph{31, U'▼'}, Glyph{'A', U'A'},
                        Glyph{127, U'⌂'}, Glyph{0x80, U'Ç'}, Glyph{0xB0, U'░'},
                        Glyph{0xC9, U'╔'}, Glyph{0xE1, U'ß'}, Glyph{0xFE, U'■'},
                        Glyph{0xFF, U'\u00A0'}}) {
    EXPECT_EQ(static_cast<std::uint32_t>(cp437_to_unicode(g.byte)), static_cast<std::uint32_t>(g.shown))
        << "byte " << int{g.byte};
  }
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0)) << byte;
    seen.insert(glyph);
  }
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, RawBytesNeverActAsControls) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto shown = static_cast<unsigned char>(raw_glyph(static_cast<std::uint8_t>(byte)));
    EXPECT_TRUE(shown >= 0x20 && shown != 0x7F && (shown < 0x80 || shown >= 0xA0)) << byte;
  }
}

}  // namespace
}  // namespace doorweft
