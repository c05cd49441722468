// decimal_value: the number at the start of a text, as a binary64.
#ifndef DOORWEFT_NUMBERS_DECIMAL_VALUE_H_
#define DOORWEFT_NUMBERS_DECIMAL_VALUE_H_

#include "strings/byte_string.h"

namespace doorweft {

// Reads one decimal number (blanks allowed inside it, up to 18 significant
// digits, an exponent after E, e, D or d) or one radix form (&H hex, &O or &
// octal) at the start of s; whatever follows is ignored and a text without a
// number gives 0. Not a correctly rounded conversion: the scaling rounds after
// every power-of-ten product, and that rounding is part of the output format.
// Raises Overflow when the magnitude reaches 2^1024 - 2^970, TypeMismatch when
// a type letter % or & follows a number that is not a whole number of its
// range, OutOfStringSpace when the working copy of s does not fit in the
// string space.
double decimal_value(const ByteString& s);

}  // namespace doorweft

#endif  // DOORWEFT_NUMBERS_DECIMAL_VALUE_H_
