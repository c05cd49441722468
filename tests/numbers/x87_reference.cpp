#include "numbers/x87_reference.h"

#if DOORWEFT_HAVE_X87

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "numbers/uint128.h"

namespace doorweft::testing {
namespace {

struct Refused {
  int code;
};

// The compiler rounds these literals to the nearest 64-bit mantissa.
constexpr long double up[19] = {1e1L,  1e2L,  1e3L,  1e4L,  1e5L,   1e6L,   1e7L,   1e8L,   1e16L, 1e24L,
                                1e32L, 1e40L, 1e48L, 1e56L, 1e64L, 1e128L, 1e192L, 1e256L, 1e320L};
// Stored as rounded values of their own: multiplying by 1e-1L need not give the same last bit as
// dividing by 1e1L.
constexpr long double down[19] = {1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,   1e-6L,   1e-7L,
                                  1e-8L,  1e-16L, 1e-24L, 1e-32L, 1e-40L,  1e-48L,  1e-56L,
                                  1e-64L, 1e-128L, 1e-192L, 1e-256L, 1e-320L};

// Multiplies by 10^k in at most three steps, one per base-8 digit of |k|, which must stay below
// 384. For k = -346 these are 1e-2, 1e-24 and 1e-320.
long double scaled(long double x, int k) {
  const int a = std::abs(k);
  const long double* table = k < 0 ? down : up;
  if (a % 8 != 0) x *= table[a % 8 - 1];
  if (a / 8 % 8 != 0) x *= table[7 + a / 8 % 8 - 1];
  if (a / 64 != 0) x *= table[14 + a / 64 - 1];
  return x;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// % needs a digit and a 16-bit value, & a 32-bit value, and both a whole number. Other characters
// pass unchecked.
void check_letter(char letter, bool any_digit, bool whole, double v) {
  if (letter == '%' && (!any_digit || !whole || v < -32768 || v > 32767)) throw Refused{13};
  if (letter == '&' && (!whole || v < -2147483648.0 || v > 2147483647.0)) throw Refused{13};
}

double radix_value(std::string_view s) {
  int base = 8;
  if (!s.empty() && (s[0] | 0x20) == 'h') {
    base = 16;
    s.remove_prefix(1);
  } else if (!s.empty() && (s[0] | 0x20) == 'o') {
    s.remove_prefix(1);
  }
  s = s.substr(0, 255);
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::uint64_t v = 0;
  bool any = false;
  bool wrapped = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d = -1;
    if (digit(c)) d = c - '0';
    if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
    if (d < 0 || d >= base) break;
    any = true;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // v stays below 2^32 between digits, so the next step cannot overflow 64 bits. Higher bits are
    // dropped, but remembered so that % or & refuses the number.
    if (v > 0xFFFFFFFFull) {
      wrapped = true;
      v &= 0xFFFFFFFFull;
    }
  }
  const auto u = static_cast<std::uint32_t>(negative ? 0x100000000ull - v : v);
  // Up to four hex digits count as signed 16 bits, more as signed 32 bits: FFFF gives -1, 10000
  // gives 65536.
  const double value = u <= 0xFFFF ? static_cast<std::int16_t>(u) : static_cast<std::int32_t>(u);
  check_letter(i < s.size() ? s[i] : '\0', any, !wrapped, value);
  return value;
}

double decimal_value(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t' || s[start] == '\n')) ++start;
  // A leading carriage return is not skipped above, so "\r&H10" is read as decimal, stops at the &
  // and gives 0.
  if (start < s.size() && s[start] == '&') return radix_value(s.substr(start + 1));
  // Blanks are ignored everywhere in a decimal number, so drop them first.
  std::string c;
  for (const char ch : s.substr(start, 255)) {
    if (!blank(ch)) c += ch;
  }
  std::size_t p = 0;
  const bool negative = p < c.size() && c[p] == '-';
  if (p < c.size() && (c[p] == '-' || c[p] == '+')) ++p;
  std::string before, after;
  bool point = false;
  for (; p < c.size(); ++p) {
    if (digit(c[p])) {
      (point ? after : before) += c[p];
    } else if (c[p] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  bool letter = false;
  long exponent = 0;
  if (p < c.size() && (c[p] == 'E' || c[p] == 'e' || c[p] == 'D' || c[p] == 'd')) {
    letter = true;
    ++p;
    const bool minus = p < c.size() && c[p] == '-';
    if (p < c.size() && (c[p] == '-' || c[p] == '+')) ++p;
    // The cap keeps a long run of exponent digits from overflowing; a letter without digits leaves
    // the exponent 0.
    for (; p < c.size() && digit(c[p]); ++p) exponent = std::min(32767L, exponent * 10 + (c[p] - '0'));
    if (minus) exponent = -exponent;
  }
  const std::string all = before + after;
  const std::size_t first = all.find_first_not_of('0');
  double value = 0;
  if (first != std::string::npos) {
    // Digits after the 18th are cut, not rounded; 18 digits fit a 64-bit mantissa exactly.
    std::string kept = all.substr(first, 18);
    kept.resize(18, '0');
    const int q = static_cast<int>(before.size()) - static_cast<int>(first);
    // kept x 10^k is the value: "12.34" has q = 2, so k = -16. The clamp keeps k inside the tables
    // without changing a result, since the low end still rounds to zero and the high end to
    // infinity.
    const int k = std::clamp(static_cast<int>(q + exponent - 18), -346, 314);
    const double magnitude = rounded_to_double(scaled(static_cast<long double>(std::stoull(kept)), k));
    if (std::isinf(magnitude)) throw Refused{6};
    value = negative ? -magnitude : magnitude;
  }
  check_letter(p < c.size() ? c[p] : '\0', !all.empty(), !point && !letter, value);
  return value;
}

std::string number_text(float f) {
  if (f == 0) return " 0";
  std::string text = std::signbit(f) ? "-" : " ";
  const long double x = std::fabs(static_cast<long double>(f));
  int binary_exponent = 0;
  const long double fraction = std::frexp(x, &binary_exponent);
  const long b = binary_exponent - 1 + 16383;
  const auto t = static_cast<long>(static_cast<unsigned long long>(std::ldexp(fraction, 64)) >> 56);
  // Estimates the decimal exponent from the binary one and the top mantissa bits. For 30 it gives
  // 2, so y is 0.3; for 1 it gives 0, and the step below turns y = 1 into 0.1 with e = 1.
  const auto e0 = static_cast<int>(std::floor(static_cast<double>(19728 * b + 77 * (b / 256) + 154 * t - 323162868) / 65536.0));
  long double y = scaled(x, -e0);
  int e = e0;
  // The bound leaves room for the 922 added below, so the sum stays under 1 and each digit comes
  // out as 0 to 9.
  if (y >= 1.0L - 922.0L * 0x1p-64L) {
    y *= 1e-1L;
    ++e;
  }
  // y * 2^72 is an integer below 2^72 with at most 64 significant bits, so
  // both halves come out exact.
  const long double y72 = y * 0x1p72L;
  const auto high = static_cast<std::uint64_t>(y72 * 0x1p-64L);
  const auto low = static_cast<std::uint64_t>(y72 - static_cast<long double>(high) * 0x1p64L);
  Uint128 f72 = Uint128::from_halves(high, low) + (Uint128{922} << 8);
  std::string digits;
  for (int i = 0; i < 16; ++i) {
    f72 = f72 * 10;
    digits += static_cast<char>('0' + static_cast<int>((f72 >> 72).low()));
    f72 = f72 & ((Uint128{1} << 72) - 1);
  }
  const bool round_up = digits[7] >= '5';
  digits.resize(7);
  int last = e - 7;
  if (round_up) {
    int i = 6;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    // All seven digits were nines, so the number becomes 10^e.
    if (i < 0) {
      digits.assign(1, '1');
      last = e;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++last;
  }
  const int n = static_cast<int>(digits.size());
  // 9999960 still prints plainly, while 10000020 needs eight places and becomes 1.000002E+07.
  if (std::abs(last) > 7 || n + last > 7) {
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", last + n - 1 < 0 ? '-' : '+', std::abs(last + n - 1));
    return text + digits.substr(0, 1) + (n > 1 ? std::string(".").append(digits, 1) : "") + exponent;
  }
  // No zero stands before the point: 0.06 prints as .06.
  if (n + last <= 0) return text + "." + std::string(static_cast<std::size_t>(-(n + last)), '0') + digits;
  if (last >= 0) return text + digits + std::string(static_cast<std::size_t>(last), '0');
  return text + digits.insert(static_cast<std::size_t>(n + last), 1, '.');
}

}  // namespace

std::string x87_line18(std::string_view minutes) {
  try {
    const double value = decimal_value(minutes);
    // A 53-bit value times 60 fits the 64-bit mantissa exactly, so the rounding to float is the
    // only one. A product held in double could round twice and cross a tie.
    const float seconds = rounded_to_float(static_cast<long double>(value) * 60.0L);
    if (std::isinf(seconds)) throw Refused{6};
    std::string text = number_text(seconds);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  } catch (const Refused& refused) {
    return "error " + std::to_string(refused.code);
  }
}

}  // namespace doorweft::testing

#endif
