// Test helper: the x87 80-bit format of `long double` on x86-64 and i386, as
// a reference for the Extended type. Everything here compiles only where
// `long double` is that format; DOORWEFT_HAVE_X87 says whether it is.
#ifndef DOORWEFT_TESTS_SUPPORT_X87_H_
#define DOORWEFT_TESTS_SUPPORT_X87_H_

#include <cfloat>

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define DOORWEFT_HAVE_X87 1

#include <cstdint>
#include <cstring>

#include "numbers/extended.h"

namespace doorweft::testing {

inline long double to_x87(const Extended& x) {
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint64_t mantissa = x.mantissa();
  const auto top = static_cast<std::uint16_t>((x.negative() ? 0x8000 : 0) | x.biased_exponent());
  std::memcpy(bytes, &mantissa, 8);
  std::memcpy(bytes + 8, &top, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline Extended from_x87(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t mantissa;
  std::uint16_t top;
  std::memcpy(&mantissa, bytes, 8);
  std::memcpy(&top, bytes + 8, 2);
  return Extended::from_parts((top & 0x8000) != 0, top & 0x7FFF, mantissa);
}

// x87 `long double` rounded once to binary64 or binary32. With x87 arithmetic
// (i386) a cast alone may leave the value in a register at full precision;
// a store to memory rounds it.
inline double rounded_to_double(long double x) {
  const volatile double stored = static_cast<double>(x);
  return stored;
}
inline float rounded_to_float(long double x) {
  const volatile float stored = static_cast<float>(x);
  return stored;
}

}  // namespace doorweft::testing

#else
#define DOORWEFT_HAVE_X87 0
#endif

#endif  // DOORWEFT_TESTS_SUPPORT_X87_H_
