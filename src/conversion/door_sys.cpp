/*
 * Turns the configuration and the caller into the text of DOOR.SYS and writes it out. The lines
 * are first built as a list in memory, then written in one go. apply_local_rule has to run before
 * door_sys_lines, which copies the baud text as it finds it, and create_door_sys has to open the
 * channel before write_door_sys uses it.
 */
#include "conversion/door_sys.h"

#include "conversion/channels.h"
#include "numbers/number_text.h"
#include "strings/strings.h"
#include "files/text_file.h"

namespace doorweft {
namespace {

ByteString trimmed(const ByteString& text) { return trim_leading(trim_trailing(text)); }

bool ends_with_colon(const ByteString& text) { return !text.empty() && text[text.size() - 1] == ':'; }

// One board writes the port with its colon already ("COM1:").
ByteString port_line(const ByteString& com_port) {
  // Only the last byte decides, so "COM1 " with its blank becomes "COM1 :" and an empty port
  // becomes ":".
  return ends_with_colon(com_port) ? com_port : concat(com_port, ":");
}

}  // namespace

void create_door_sys(TextFiles& files, const ByteString& door_sys_path) {
  files.open_for_writing(door_sys_path, door_sys_channel);
}

// Filled by position: the order must match the declaration of DoorSysFixedFields, and two swapped
// values would still compile.
DoorSysFixedFields fixed_door_sys_fields() {
  return {"XXX XXX-XXXX", "YYY YYY-YYYY", "*********", "0",   "00/00/00", "23",
          "N",            "0000000",      "0",         "00/00/00", "1",   "X",
          "0",            "0",            "0",         "9999"};
}

void apply_local_rule(CallerRecord& caller) {
  const ByteString port = to_upper(caller.com_port);
  if (equals(port, "COM0") || equals(port, "COM0:")) caller.baud_text = "19200";
}

std::vector<ByteString> door_sys_lines(const ConfigRecord& config, const CallerRecord& caller,
                                       const DoorSysFixedFields& fixed) {
  // The place in this list is the line number in the file, so an entry added or dropped shifts all
  // that follow.
  return {
      port_line(caller.com_port),
      caller.baud_text,
      caller.data_bits,
      config.node_text,
      "N",
      "Y",
      "Y",
      "Y",
      "Y",
      // An alias comes with an empty last name; the joining blank must not
      // end up in the name doors key their player records on.
      to_upper(trim_trailing(caller.caller_name)),
      to_upper(caller.city),
      fixed.home_telephone,
      fixed.work_telephone,
      fixed.password,
      trimmed(caller.security_level),
      fixed.times_on,
      fixed.last_date_called,
      trimmed(number_text(caller.seconds_left)),
      trimmed(caller.minutes_text),
      caller.graphics_code,
      fixed.page_length,
      fixed.expert_mode,
      fixed.conferences,
      fixed.conference_exited_from,
      fixed.expiration_date,
      fixed.record_number,
      fixed.transfer_protocol,
      fixed.uploads,
      fixed.downloads,
      fixed.kilobytes_today,
      fixed.daily_kilobyte_limit,
  };
}

// When a write raises, the close is skipped and the channel is left open for the caller to deal
// with.
void write_door_sys(TextFiles& files, const std::vector<ByteString>& lines) {
  for (const ByteString& line : lines) files.write_line(door_sys_channel, line);
  files.close_channel(door_sys_channel);
}

}  // namespace doorweft
