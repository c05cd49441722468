// DORINFOx.DEF: the caller the board hands over, as far as DOOR.SYS needs it.
#ifndef DOORWEFT_CONVERSION_CALLER_RECORD_H_
#define DOORWEFT_CONVERSION_CALLER_RECORD_H_

#include "strings/byte_string.h"

namespace doorweft {

class TextFiles;

// Texts are kept as read, blanks and case included; DOOR.SYS trims and
// upper-cases only where its lines say so.
struct CallerRecord {
  ByteString com_port;        // line 4
  ByteString baud_text;       // from line 5
  ByteString data_bits;       // from line 5
  ByteString caller_name;     // lines 7 and 8
  ByteString city;            // line 9
  ByteString graphics_code;   // "NG", "GR" or "7E"
  ByteString security_level;  // line 11
  ByteString minutes_text;    // line 12
  float seconds_left = 0;     // line 12 times 60, in single precision
};

void open_door_information(TextFiles& files, const ByteString& door_info_path);
// Reads the first twelve lines from the input channel, derives the fields and
// closes the channel.
CallerRecord read_door_information(TextFiles& files);

// The derivations from single lines.
ByteString baud_text_from(const ByteString& line5);
ByteString data_bits_from(const ByteString& line5);
ByteString graphics_code_from(const ByteString& line10, const ByteString& data_bits);
float seconds_left_from(const ByteString& minutes_line);

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_CALLER_RECORD_H_
