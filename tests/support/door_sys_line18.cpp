#include "support/door_sys_line18.h"

#include "conversion/caller_record.h"
#include "conversion/config_record.h"
#include "conversion/door_sys.h"

namespace doorweft::testing {

std::string door_sys_line18(const ByteString& minutes) {
  CallerRecord caller;
  caller.minutes_text = minutes;
  caller.seconds_left = seconds_left_from(minutes);
  const auto lines = door_sys_lines(ConfigRecord{}, caller, fixed_door_sys_fields());
  // Counted from zero; at() throws if lines are missing.
  return lines.at(17).str();
}

}  // namespace doorweft::testing
