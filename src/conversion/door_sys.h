// DOOR.SYS: the 31 lines a door reads.
#ifndef DOORWEFT_CONVERSION_DOOR_SYS_H_
#define DOORWEFT_CONVERSION_DOOR_SYS_H_

#include <vector>

#include "conversion/caller_record.h"
#include "conversion/config_record.h"
#include "strings/byte_string.h"

namespace doorweft {

class TextFiles;

inline constexpr int door_sys_line_count = 31;

// The lines DOOR.SYS always carries with the same value.
struct DoorSysFixedFields {
  ByteString home_telephone;
  ByteString work_telephone;
  ByteString password;
  ByteString times_on;
  ByteString last_date_called;
  ByteString page_length;
  ByteString expert_mode;
  ByteString conferences;
  ByteString conference_exited_from;
  ByteString expiration_date;
  ByteString record_number;
  ByteString transfer_protocol;
  ByteString uploads;
  ByteString downloads;
  ByteString kilobytes_today;
  ByteString daily_kilobyte_limit;
};

// Opens DOOR.SYS for writing on its channel; the old content stays until the
// first write-out, so a failure before stage 600 leaves it empty, not half-old.
void create_door_sys(TextFiles& files, const ByteString& door_sys_path);
DoorSysFixedFields fixed_door_sys_fields();
// A port of COM0 or COM0:, in any case of letters, is a local caller at 19200.
void apply_local_rule(CallerRecord& caller);
std::vector<ByteString> door_sys_lines(const ConfigRecord& config, const CallerRecord& caller,
                                       const DoorSysFixedFields& fixed);
// Writes the lines on the DOOR.SYS channel and closes it.
void write_door_sys(TextFiles& files, const std::vector<ByteString>& lines);

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_DOOR_SYS_H_
