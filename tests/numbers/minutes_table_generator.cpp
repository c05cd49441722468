// Writes the committed minutes table from the x87 reference: `make
// minutes-table`. Not a test; the tests check the table on every machine.
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "numbers/minutes_texts.h"
#include "numbers/x87_reference.h"
#include "support/escaped_text.h"
#include "support/x87.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: minutes_table_generator TABLE\n";
    return 2;
  }
#if DOORWEFT_HAVE_X87
  using namespace doorweft;
  std::vector<std::string> texts = {"126", "0.5", "12.34", "2", "1.5", "-5", "0.001", "33.333333", "166666",
                                    "166667", "1000000", "5.67E36", "1E37", "1E-40", "", "abc", "-1E-400",
                                    "1.127705574035644422", "4.26666742960611955481",
                                    // 60 times these is just past halfway between two binary32
                                    // values, by less than the last bit of the binary64 read
                                    "141786.74166666667", "147227.725", "160124.69166666668"};
  const auto generated = testing::minutes_texts(2024, 300);
  texts.insert(texts.end(), generated.begin(), generated.end());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "# minutes text (escaped: \\\\ \\t \\r \\n \\xHH)\tDOOR.SYS line 18, or the error code\n";
  std::set<std::string> seen;
  std::size_t rows = 0;
  for (const auto& text : texts) {
    if (!seen.insert(text).second) continue;
    out << testing::escaped(text) << '\t' << testing::x87_line18(text) << '\n';
    ++rows;
  }
  out.close();
  if (!out) {
    std::cerr << "minutes_table_generator: cannot write " << argv[1] << "\n";
    return 1;
  }
  std::cout << argv[1] << ": " << rows << " rows\n";
  return 0;
#else
  std::cerr << "minutes_table_generator: " << argv[1]
            << " is made from the x87 reference, which needs x87 long double (x86-64 or i386)\n";
  return 1;
#endif
}
