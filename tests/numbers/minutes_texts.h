// Test helper: minutes texts of many kinds for the seconds-left chain (plain
// and long decimals, exponents, binary32 rounding and overflow edges,
// subnormal results, type letters, radix forms, blanks and junk), drawn from
// a seeded generator so that a seed always gives the same texts. Its edge
// values are worked out in x87 `long double`, so it exists only with that.
#ifndef DOORWEFT_TESTS_NUMBERS_MINUTES_TEXTS_H_
#define DOORWEFT_TESTS_NUMBERS_MINUTES_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/x87.h"

namespace doorweft::testing {

#if DOORWEFT_HAVE_X87
// 16 kinds, `per_kind` texts of each.
std::vector<std::string> minutes_texts(std::uint32_t seed, std::size_t per_kind);
#endif

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_NUMBERS_MINUTES_TEXTS_H_
