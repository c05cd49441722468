// The glyphs of the DOS code page: what a terminal must show for each byte
// the console writes into a cell.
#ifndef DOORWEFT_PLATFORM_SCREEN_CP437_H_
#define DOORWEFT_PLATFORM_SCREEN_CP437_H_

#include <cstdint>
#include <string>

namespace doorweft {

// The Unicode character drawn for a byte, the glyphs of 1-31 and 127
// included; 0 draws as a blank.
char32_t cp437_to_unicode(std::uint8_t byte);

// Appends the UTF-8 form of a code point (at most U+FFFF is ever needed).
void append_utf8(std::string& out, char32_t code_point);

// What a terminal in a locale that is not UTF-8 receives for a byte. Bytes
// a terminal would take as controls (C0, DEL and the C1 range) become '?',
// so that nothing written into a cell can act on the terminal.
char raw_glyph(std::uint8_t byte);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_SCREEN_CP437_H_
