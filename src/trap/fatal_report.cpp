#include "trap/fatal_report.h"

namespace doorweft {
namespace {

std::string four_hex_digits(std::uint32_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    value >>= 4;
  }
  return text;
}

}  // namespace

std::string fatal_address(ErrorCode code, std::int32_t stage) {
  return four_hex_digits(static_cast<std::uint32_t>(stage)) + ":" +
         four_hex_digits(static_cast<std::uint32_t>(code_number(code)));
}

std::string fatal_report_text(ErrorCode code, std::int32_t stage) {
  return "\r\n" + std::string(standard_text(code)) + " in " + "line " + std::to_string(stage) +
         " of " + "module " + "DOORWEFT" + " at address " + fatal_address(code, stage) + "\r\n";
}

}  // namespace doorweft
