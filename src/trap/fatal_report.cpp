/*
 * Builds the fatal report's text, giving the stage in decimal and then stage and code again as a
 * hexadecimal address.
 */
#include "trap/fatal_report.h"

#include <array>
#include <charconv>

#include "strings/ascii.h"

namespace doorweft {
namespace {

// The low 16 bits, upper-case and zero-padded.
std::string four_hex_digits(std::uint32_t value) {
  std::array<char, 4> digits{};
  // The mask keeps the value to FFFF at most, so four characters suffice and the conversion cannot
  // fail.
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value & 0xFFFF, 16).ptr;
  // 5 converts to one digit, so three zeros go first: 0005.
  std::string text(static_cast<std::size_t>(digits.data() + digits.size() - end), '0');
  for (const char* c = digits.data(); c != end; ++c) text.push_back(ascii_upper(*c));
  return text;
}

}  // namespace

std::string fatal_address(ErrorCode code, std::int32_t stage) {
  // A stage above 65535 loses its high bits here, though the report's line number shows it whole.
  return four_hex_digits(static_cast<std::uint32_t>(stage)) + ":" +
         four_hex_digits(static_cast<std::uint32_t>(code_number(code)));
}

std::string fatal_report_text(ErrorCode code, std::int32_t stage) {
  return "\r\n" + std::string(standard_text(code)) + " in " + "line " + std::to_string(stage) +
         " of " + "module " + "DOORWEFT" + " at address " + fatal_address(code, stage) + "\r\n";
}

}  // namespace doorweft
