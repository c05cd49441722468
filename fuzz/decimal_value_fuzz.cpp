// decimal_value and the seconds left of DOOR.SYS over arbitrary bytes: no
// crash, no undefined behaviour, only the codes they may raise, and a number
// text that reads back to its own value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/caller_record.h"
#include "failure/error_code.h"
#include "strings/byte_string.h"
#include "numbers/decimal_value.h"
#include "numbers/number_text.h"

namespace {

using doorweft::ErrorCode;

void check_seconds_left(std::string_view bytes) {
  const doorweft::ByteString text(bytes);
  const double value = doorweft::decimal_value(text);
  if (!std::isfinite(value)) __builtin_trap();
  const float seconds = doorweft::seconds_left_from(text);
  // Sixty times the value, to within half a unit of the binary32 result.
  const double sixty_times = value * 60.0;
  if (std::fabs(static_cast<double>(seconds) - sixty_times) > std::fabs(sixty_times) * 6.0e-8 + 0x1p-149) {
    __builtin_trap();
  }
  // Seven significant digits hold the value to half a unit of the seventh.
  const double back = doorweft::decimal_value(doorweft::number_text(seconds));
  if (std::fabs(back - static_cast<double>(seconds)) > std::fabs(static_cast<double>(seconds)) * 5.1e-7) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > doorweft::ByteString::max_length) size = doorweft::ByteString::max_length;
  try {
    check_seconds_left(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const doorweft::Failure& failure) {
    if (failure.code() != ErrorCode::Overflow && failure.code() != ErrorCode::TypeMismatch) __builtin_trap();
  }
  return 0;
}
