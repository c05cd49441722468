#include "conversion/caller_record.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "conversion/channels.h"
#include "numbers/decimal_value.h"
#include "numbers/extended.h"
#include "strings/strings.h"
#include "files/text_file.h"

namespace doorweft {
namespace {

std::size_t leading_digits(const ByteString& text) {
  const std::string_view bytes = text.view();
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  return static_cast<std::size_t>(std::find_if_not(bytes.begin(), bytes.end(), is_digit) - bytes.begin());
}

}  // namespace

void open_door_information(TextFiles& files, const ByteString& door_info_path) {
  files.open_for_reading(door_info_path, input_channel);
}

ByteString baud_text_from(const ByteString& line5) {
  // Today's rates (38400, 57600, 115200) would lose their last digits to the
  // four-character rule, so a run of five or more digits is taken whole.
  const std::size_t digits = leading_digits(line5);
  if (digits >= 5) return substring(line5, 1, static_cast<int>(digits));
  ByteString baud = substring(line5, 1, 4);
  if (equals(baud, " 300") || equals(baud, "300 ")) baud = "300";
  if (equals(baud, "1920")) baud = "19200";
  return baud;
}

ByteString data_bits_from(const ByteString& line5) {
  // Some boards write the bare rate ("57600") with no settings; the position
  // rule would then take a digit of the rate, and doors read anything but 8
  // as a 7-bit line.
  if (line5.view().find(',') == std::string_view::npos) return "8";
  return substring(right_part(line5, 5), 3, 1);
}

ByteString graphics_code_from(const ByteString& line10, const ByteString& data_bits) {
  // Boards write the flag either as 0/1 or as Y/N.
  const ByteString flag = trim_leading(trim_trailing(line10));
  const bool no_graphics = equals(flag, "0") || equals(flag, "N") || equals(flag, "n");
  ByteString code = no_graphics ? "NG" : "GR";
  if (equals(data_bits, "7")) code = "7E";
  return code;
}

float seconds_left_from(const ByteString& minutes_line) {
  // The product with 60 is exact in the extended format and is narrowed once.
  return narrow_to_binary32(Extended::from_double(decimal_value(minutes_line)) *
                            Extended::from_int(60));
}

CallerRecord read_door_information(TextFiles& files) {
  CallerRecord caller;
  const auto next_line = [&files] { return files.read_line(input_channel); };
  for (int line = 1; line <= 3; ++line) next_line();
  caller.com_port = next_line();
  const ByteString line5 = next_line();
  caller.baud_text = baud_text_from(line5);
  caller.data_bits = data_bits_from(line5);
  next_line();
  const ByteString first_name = next_line();
  const ByteString last_name = next_line();
  caller.caller_name = concat(concat(first_name, " "), last_name);
  caller.city = next_line();
  caller.graphics_code = graphics_code_from(next_line(), caller.data_bits);
  caller.security_level = next_line();
  caller.minutes_text = next_line();
  caller.seconds_left = seconds_left_from(caller.minutes_text);
  files.close_channel(input_channel);
  return caller;
}

}  // namespace doorweft
