// decimal_value over arbitrary bytes, and the rest of the seconds-left chain
// on whatever it reads: no crash, no undefined behaviour, only the codes the
// chain may raise, and a number text that reads back to its own value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "failure/error_code.h"
#include "strings/byte_string.h"
#include "numbers/decimal_value.h"
#include "numbers/extended.h"
#include "numbers/number_text.h"

namespace {

using doorweft::ErrorCode;

void check_chain(std::string_view bytes) {
  const doorweft::ByteString text(bytes);
  const double value = doorweft::decimal_value(text);
  if (!std::isfinite(value)) __builtin_trap();
  const float seconds =
      doorweft::narrow_to_binary32(doorweft::Extended::from_double(value) * doorweft::Extended::from_int(60));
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
    check_chain(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const doorweft::Failure& failure) {
    if (failure.code() != ErrorCode::Overflow && failure.code() != ErrorCode::TypeMismatch) __builtin_trap();
  }
  return 0;
}
