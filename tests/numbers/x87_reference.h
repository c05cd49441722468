// An independent model of the seconds-left chain in x87 `long double`
// arithmetic, from its own reading of a minutes text to the trimmed line 18.
// It generates the committed minutes table and cross-checks the production
// chain; it exists only where `long double` is the x87 format.
#ifndef DOORWEFT_TESTS_NUMBERS_X87_REFERENCE_H_
#define DOORWEFT_TESTS_NUMBERS_X87_REFERENCE_H_

#include "support/x87.h"

#if DOORWEFT_HAVE_X87

#include <string>
#include <string_view>

namespace doorweft::testing {

// Line 18, or "error 6" / "error 13" for a text the chain refuses.
std::string x87_line18(std::string_view minutes);

}  // namespace doorweft::testing

#endif
#endif  // DOORWEFT_TESTS_NUMBERS_X87_REFERENCE_H_
