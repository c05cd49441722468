// The power-of-ten tables shared by the decimal reading and the number text,
// and scaling by 10^k through them.
#ifndef DOORWEFT_NUMBERS_POWER_OF_TEN_H_
#define DOORWEFT_NUMBERS_POWER_OF_TEN_H_

#include <array>

#include "numbers/extended.h"

namespace doorweft {

// The exponents n of the positive table, in its three groups: 1 to 7, 8 to 56
// by eights, 64 to 320 by 64s. The negative table holds the same with -n.
inline constexpr std::array<int, 19> power_of_ten_exponents = {
    1, 2, 3, 4, 5, 6, 7, 8, 16, 24, 32, 40, 48, 56, 64, 128, 192, 256, 320};

// The table entry for 10^n, rounded to nearest in the 64-bit mantissa; n is
// one of power_of_ten_exponents or its negative (anything else is a fault of
// the caller and raises the internal failure).
Extended power_of_ten_entry(int n);

// x times 10^k: |k| in octal is d2 d1 d0, and x is multiplied by the entries
// for d0, 8*d1 and 64*d2 in that order, zero digits skipped, each product
// rounded. |k| above 383 (d2 beyond 5) is a fault of the caller.
Extended scale_by_power_of_ten(const Extended& x, int k);

}  // namespace doorweft

#endif  // DOORWEFT_NUMBERS_POWER_OF_TEN_H_
