// The exit status a runner reads, from the built program: asked for through
// the environment, it says how the run ended; not asked for, it is 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/node_files.h"
#include "support/scoped_temp_dir.h"

namespace doorweft::testing {
namespace {

TEST(ExitStatusEndToEnd, OutcomeOnlyWithTheVariableSetToOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool drop_file;
    int outcome;
  };
  const Case cases[] = {
      {"DOOR.SYS written", {"doorweft.cfg"}, true, 0},
      {"drop file missing", {"doorweft.cfg"}, false, 53},
      {"usage screen", {}, false, 2},
  };
  // value of DOORWEFT_EXIT_STATUS (nullptr: unset) | whether it asks
  const std::pair<const char*, bool> settings[] = {{nullptr, false}, {"1", true}, {"0", false}, {"yes", false}};
  for (const auto& [value, asks] : settings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", DOORWEFT_EXIT_STATUS=" + (value ? value : "(unset)"));
      ScopedTempDir dir;
      testing::write_node(dir, c.drop_file);
      std::vector<std::string> command = {"env", "-u", "DOORWEFT_EXIT_STATUS"};
      if (value) command.push_back(std::string("DOORWEFT_EXIT_STATUS=") + value);
      for (const auto& word : program_command()) command.push_back(word);
      command.insert(command.end(), c.args.begin(), c.args.end());
      const RunResult result = run_command(dir.path(), command);
      EXPECT_EQ(result.exit_code, asks ? c.outcome : 0);
    }
  }
}

}  // namespace
}  // namespace doorweft::testing
