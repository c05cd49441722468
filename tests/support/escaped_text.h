// Test helper: byte texts in one printable field of a tab-separated file.
// Backslash, tab, CR, LF and every byte outside 0x20 to 0x7E are escaped
// (\\, \t, \r, \n, \xHH); everything else stands for itself.
#ifndef DOORWEFT_TESTS_SUPPORT_ESCAPED_TEXT_H_
#define DOORWEFT_TESTS_SUPPORT_ESCAPED_TEXT_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace doorweft::testing {

inline std::string escaped(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte > 0x7E) {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

inline std::string unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i >= field.size()) throw std::invalid_argument("lone backslash");
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'x':
        if (i + 2 >= field.size()) throw std::invalid_argument("short \\x");
        out += static_cast<char>(std::stoi(std::string(field.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default: throw std::invalid_argument("unknown escape");
    }
  }
  return out;
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_ESCAPED_TEXT_H_
