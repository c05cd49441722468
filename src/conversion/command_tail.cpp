/*
 * Joins the arguments into one tail and cuts the configuration name out of it; the upper-cased
 * form is built on the as-typed one, so both are cut alike.
 */
#include "conversion/command_tail.h"

#include <algorithm>
#include <string_view>

#include "strings/strings.h"

namespace doorweft {

std::string command_tail_from(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

ByteString command_argument_as_typed(const std::string& tail) {
  std::string_view rest(tail);
  // An empty or all-blank tail gives npos, which min turns into the full length.
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  rest = rest.substr(0, rest.find_first_of(std::string_view("\r\0", 2)));
  return ByteString(rest);
}

ByteString command_argument(const std::string& tail) { return to_upper(command_argument_as_typed(tail)); }

}  // namespace doorweft
