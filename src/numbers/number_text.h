// number_text: the text of a number as DOOR.SYS and the messages show it: a
// sign character ("-" or a blank), then the digits.
#ifndef DOORWEFT_NUMBERS_NUMBER_TEXT_H_
#define DOORWEFT_NUMBERS_NUMBER_TEXT_H_

#include <cstdint>

#include "strings/byte_string.h"

namespace doorweft {

ByteString number_text(std::int16_t value);
ByteString number_text(std::int32_t value);
// At most 7 significant digits, positional up to seven digits before or after
// the point and scientific ("1.5E-07") beyond. An infinity or NaN, which the
// narrowing never lets through, gives INF or NAN after the sign character.
ByteString number_text(float value);

}  // namespace doorweft

#endif  // DOORWEFT_NUMBERS_NUMBER_TEXT_H_
