/*
 * Fills the record by reading in file order, so the three reads cannot be swapped; if one raises,
 * the channel stays open for the caller to close.
 */
#include "conversion/config_record.h"

#include "conversion/channels.h"
#include "files/text_file.h"

namespace doorweft {

ConfigRecord load_config(TextFiles& files, const ByteString& name) {
  files.open_for_reading(name, input_channel);
  ConfigRecord config;
  config.door_info_path = files.read_line(input_channel);
  config.door_sys_path = files.read_line(input_channel);
  config.node_text = files.read_line(input_channel);
  files.close_channel(input_channel);
  return config;
}

}  // namespace doorweft
