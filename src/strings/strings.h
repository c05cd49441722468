// The byte-string operations. Each returns a new string and leaves its
// arguments alone; only a-z are ever case-converted and only 0x20 is a blank.
#ifndef DOORWEFT_STRINGS_STRINGS_H_
#define DOORWEFT_STRINGS_STRINGS_H_

#include <cstdint>

#include "strings/byte_string.h"

namespace doorweft {

// Raises IllegalFunctionCall when the result would pass 32767 bytes, before building anything.
ByteString concat(const ByteString& a, const ByteString& b);
bool equals(const ByteString& a, const ByteString& b);
std::int16_t length(const ByteString& s);
// Positions count from 1. Raises IllegalFunctionCall for a start below 1 or a negative count.
ByteString substring(const ByteString& s, int start, int count);
// The last n bytes, or all of s. Raises IllegalFunctionCall for a negative n.
ByteString right_part(const ByteString& s, int n);
// n copies of the first byte of p. Raises IllegalFunctionCall for an empty p or a negative n.
ByteString repeat_char(int n, const ByteString& p);
ByteString to_upper(const ByteString& s);
ByteString trim_leading(const ByteString& s);
ByteString trim_trailing(const ByteString& s);

}  // namespace doorweft

#endif  // DOORWEFT_STRINGS_STRINGS_H_
