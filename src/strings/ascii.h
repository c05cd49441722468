// ASCII letter case: only a to z and A to Z change; every other byte of the
// code page, accented letters included, stays as it is.
#ifndef DOORWEFT_STRINGS_ASCII_H_
#define DOORWEFT_STRINGS_ASCII_H_

namespace doorweft {

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace doorweft

#endif  // DOORWEFT_STRINGS_ASCII_H_
