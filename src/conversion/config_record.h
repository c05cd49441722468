// The configuration file: where DORINFOx.DEF is, where DOOR.SYS goes, the node.
#ifndef DOORWEFT_CONVERSION_CONFIG_RECORD_H_
#define DOORWEFT_CONVERSION_CONFIG_RECORD_H_

#include "strings/byte_string.h"

namespace doorweft {

class TextFiles;

// Each line is taken whole: nothing is trimmed, upper-cased or checked.
struct ConfigRecord {
  ByteString door_info_path;
  ByteString door_sys_path;
  ByteString node_text;
};

// Reads the first three lines of the named file on the input channel and
// closes it; anything after the third line is never read.
ConfigRecord load_config(TextFiles& files, const ByteString& name);

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_CONFIG_RECORD_H_
