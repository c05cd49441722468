// The committed table of minutes texts and their line 18, made once by the
// x87 reference (make minutes-table) and checked against the program's own
// functions on every machine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "failure/error_code.h"
#include "support/door_sys_line18.h"
#include "support/escaped_text.h"
#include "support/x87.h"
#include "numbers/minutes_texts.h"
#include "numbers/x87_reference.h"

namespace doorweft {
namespace {

const std::string table_path = std::string(DOORWEFT_SOURCE_DIR) + "/tests/data/minutes_line18.tsv";

// A refusal comes back as text in the form the table stores, such as "error 6", so refused and
// accepted minutes go through the same string comparison.
std::string production_line18(const std::string& minutes) {
  try {
    return testing::door_sys_line18(ByteString(minutes));
  } catch (const Failure& failure) {
    return "error " + std::to_string(code_number(failure.code()));
  }
}

struct Row {
  std::size_t line_number;
  std::string minutes;
  std::string line18;
};

std::vector<Row> read_table() {
  std::ifstream in(table_path, std::ios::binary);
  std::vector<Row> rows;
  std::string line;
  // The count includes comment and empty lines, so a reported number is the real line of the file.
  // A table that cannot be opened gives no rows, which the size check in the test turns into a
  // failure.
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      ADD_FAILURE() << table_path << ":" << number << ": no tab";
      continue;
    }
    rows.push_back({number, testing::unescaped(line.substr(0, tab)), line.substr(tab + 1)});
  }
  return rows;
}

TEST(MinutesTable, ProductionChainGivesEveryRow) {
  const std::vector<Row> rows = read_table();
  // The generator starts from 16 x 300 drawn texts plus a short fixed list and drops duplicates,
  // so 4000 leaves room for those.
  ASSERT_GE(rows.size(), 4000u) << table_path;
  int differences = 0;
  for (const auto& row : rows) {
    const std::string got = production_line18(row.minutes);
    if (got == row.line18) continue;
    ADD_FAILURE() << table_path << ":" << row.line_number << ": minutes \"" << testing::escaped(row.minutes)
                  << "\" gives " << got << " on " << DOORWEFT_ARCHITECTURE << ", the table says " << row.line18;
    // Stops at 20 reports, so one broken step does not flood the log.
    if (++differences == 20) break;
  }
}

#if DOORWEFT_HAVE_X87

TEST(MinutesTable, X87ReferenceAgreesOnFreshTexts) {
  for (const auto& text : testing::minutes_texts(4711, 150)) {
    ASSERT_EQ(production_line18(text), testing::x87_line18(text)) << '"' << testing::escaped(text) << '"';
  }
}

#endif

}  // namespace
}  // namespace doorweft
