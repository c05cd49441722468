/*
 * Scales an Extended by 10^k with at most three table products and hands out single table entries.
 * Both tables follow the index order of power_of_ten_exponents, so one position serves an exponent
 * and its negative. The lookup finds that position by searching, while scaling computes it from
 * the octal digits of |k| through group_start; a change to the order or the grouping must
 * therefore be made in all of them together.
 */
#include "numbers/power_of_ten.h"

#include <cstddef>

#include "failure/error_code.h"

namespace doorweft {
namespace {

// In the order of power_of_ten_exponents; a test recomputes every entry
// exactly with big integers.
constexpr std::array<Extended, 19> positive_table = {
    Extended::from_parts(false, 16386, 0xA000000000000000),  // 10^1
    Extended::from_parts(false, 16389, 0xC800000000000000),  // 10^2
    Extended::from_parts(false, 16392, 0xFA00000000000000),  // 10^3
    Extended::from_parts(false, 16396, 0x9C40000000000000),  // 10^4
    Extended::from_parts(false, 16399, 0xC350000000000000),  // 10^5
    Extended::from_parts(false, 16402, 0xF424000000000000),  // 10^6
    Extended::from_parts(false, 16406, 0x9896800000000000),  // 10^7
    Extended::from_parts(false, 16409, 0xBEBC200000000000),  // 10^8
    Extended::from_parts(false, 16436, 0x8E1BC9BF04000000),  // 10^16
    Extended::from_parts(false, 16462, 0xD3C21BCECCEDA100),  // 10^24
    Extended::from_parts(false, 16489, 0x9DC5ADA82B70B59E),  // 10^32
    Extended::from_parts(false, 16515, 0xEB194F8E1AE525FD),  // 10^40
    Extended::from_parts(false, 16542, 0xAF298D050E4395D7),  // 10^48
    Extended::from_parts(false, 16569, 0x82818F1281ED44A0),  // 10^56
    Extended::from_parts(false, 16595, 0xC2781F49FFCFA6D5),  // 10^64
    Extended::from_parts(false, 16808, 0x93BA47C980E98CE0),  // 10^128
    Extended::from_parts(false, 17020, 0xE070F78D3927556B),  // 10^192
    Extended::from_parts(false, 17233, 0xAA7EEBFB9DF9DE8E),  // 10^256
    Extended::from_parts(false, 17446, 0x81842F29F2CCE376),  // 10^320
};

// Reciprocals are stored ready rounded, so scaling down is a multiplication too. No negative power
// of ten is exact in binary: 10^-1 repeats the hex digit C without end and is rounded up to a
// final D. Scaling by k and then by -k need not give back x.
constexpr std::array<Extended, 19> negative_table = {
    Extended::from_parts(false, 16379, 0xCCCCCCCCCCCCCCCD),  // 10^-1
    Extended::from_parts(false, 16376, 0xA3D70A3D70A3D70A),  // 10^-2
    Extended::from_parts(false, 16373, 0x83126E978D4FDF3B),  // 10^-3
    Extended::from_parts(false, 16369, 0xD1B71758E219652C),  // 10^-4
    Extended::from_parts(false, 16366, 0xA7C5AC471B478423),  // 10^-5
    Extended::from_parts(false, 16363, 0x8637BD05AF6C69B6),  // 10^-6
    Extended::from_parts(false, 16359, 0xD6BF94D5E57A42BC),  // 10^-7
    Extended::from_parts(false, 16356, 0xABCC77118461CEFD),  // 10^-8
    Extended::from_parts(false, 16329, 0xE69594BEC44DE15B),  // 10^-16
    Extended::from_parts(false, 16303, 0x9ABE14CD44753B53),  // 10^-24
    Extended::from_parts(false, 16276, 0xCFB11EAD453994BA),  // 10^-32
    Extended::from_parts(false, 16250, 0x8B61313BBABCE2C6),  // 10^-40
    Extended::from_parts(false, 16223, 0xBB127C53B17EC159),  // 10^-48
    Extended::from_parts(false, 16196, 0xFB158592BE068D2F),  // 10^-56
    Extended::from_parts(false, 16170, 0xA87FEA27A539E9A5),  // 10^-64
    Extended::from_parts(false, 15957, 0xDDD0467C64BCE4A1),  // 10^-128
    Extended::from_parts(false, 15745, 0x91FF83775423CC06),  // 10^-192
    Extended::from_parts(false, 15532, 0xC0314325637A193A),  // 10^-256
    Extended::from_parts(false, 15319, 0xFD00B897478238D1),  // 10^-320
};

// Index into a table of the group-1 entry for d, group 2 for 8*d, group 3 for 64*d.
constexpr std::array<std::size_t, 3> group_start = {0, 7, 14};

}  // namespace

// The sign only picks the table: for -16 the search finds 16 at index 8 and returns
// negative_table[8].
Extended power_of_ten_entry(int n) {
  const int magnitude = n < 0 ? -n : n;
  for (std::size_t i = 0; i < power_of_ten_exponents.size(); ++i) {
    if (power_of_ten_exponents[i] == magnitude) return n < 0 ? negative_table[i] : positive_table[i];
  }
  raise(ErrorCode::InternalFailure);
}

Extended scale_by_power_of_ten(const Extended& x, int k) {
  const int magnitude = k < 0 ? -k : k;
  // 383 is 5*64 + 7*8 + 7, the largest sum of one entry from each group. 384 would have the digit
  // 6 in the last group and index 14 + 6 - 1 = 19, one past the end.
  if (magnitude > 383) raise(ErrorCode::InternalFailure);
  const auto& table = k < 0 ? negative_table : positive_table;
  Extended scaled = x;
  int digits = magnitude;
  // Takes the lowest octal digit first. For k = -346, octal 532, the digits 2, 3 and 5 pick
  // indexes 1, 9 and 18: 10^-2, 10^-24 and 10^-320.
  for (std::size_t group = 0; group < group_start.size(); ++group, digits /= 8) {
    const int digit = digits % 8;
    // A zero digit has no entry: its index would fall one before the group, onto the previous
    // group's last entry or below the table's start.
    if (digit != 0) scaled = scaled * table[group_start[group] + static_cast<std::size_t>(digit) - 1];
  }
  return scaled;
}

}  // namespace doorweft
