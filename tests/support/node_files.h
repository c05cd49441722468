// Test helper: the files of a node directory as a board writes them.
#ifndef DOORWEFT_TESTS_SUPPORT_NODE_FILES_H_
#define DOORWEFT_TESTS_SUPPORT_NODE_FILES_H_

#include <string>
#include <vector>

#include "support/scoped_temp_dir.h"

namespace doorweft::testing {

inline std::string crlf_lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// Lines 1 to 12 of a drop file.
inline std::vector<std::string> drop_file_lines(const std::string& port = "COM2",
                                                const std::string& line5 = "9600 BAUD,N,8,1",
                                                const std::string& minutes = "30") {
  return {"QUORVEX BBS", "SYSOP", "NAME", port, line5, "0", "Jane", "Smith", "Springfield", "1", "50", minutes};
}

// A whole drop file of a remote caller.
inline std::string drop_file() { return crlf_lines(drop_file_lines()); }

// The configuration most tests use: DORINFO1.DEF and DOOR.SYS in the node
// directory, node 2.
inline const std::string kConfig = "DORINFO1.DEF\r\nDOOR.SYS\r\n2\r\n";

// The configuration, and the drop file unless it is to be missing.
inline void write_node(const ScopedTempDir& node, bool with_drop_file = true) {
  node.write("doorweft.cfg", kConfig);
  if (with_drop_file) node.write("DORINFO1.DEF", drop_file());
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_NODE_FILES_H_
