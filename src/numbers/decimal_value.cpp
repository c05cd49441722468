#include "numbers/decimal_value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "failure/error_code.h"
#include "numbers/extended.h"
#include "numbers/power_of_ten.h"

namespace doorweft {
namespace {

// Longer numbers are cut here, which also bounds the work per call.
constexpr std::size_t window_size = 255;
// 18 digits always fit the 64-bit mantissa exactly (10^18 < 2^63).
constexpr int significant_digits = 18;
constexpr int exponent_cap = 32767;
// The power of ten that scales the 18-digit integer, limited to where the
// result is still decided: 10^17 * 10^-346 lies below half the smallest
// subnormal binary64 (about 2.5e-324) and becomes 0, 10^17 * 10^314 lies far
// above the largest finite binary64 and overflows. Both ends stay inside the
// power-of-ten tables, which reach 10^+-383.
constexpr int min_scale = -346;
constexpr int max_scale = 314;

constexpr bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Inside a decimal number a carriage return is ignored as well.
constexpr bool is_inner_blank(char c) { return is_leading_blank(c) || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr int digit_value(char c) { return c - '0'; }

// What the type letters ask of the number just read.
struct NumberShape {
  bool has_digit = false;
  bool whole = true;
  double value = 0;
};

// % wants at least one digit and a 16-bit value, & a 32-bit value; both refuse
// a point, an exponent letter and radix digits past 32 bits. & asks for no
// digit, so that a text that only looks like a radix form after a carriage
// return ("\r&H10") reads as 0.
void check_type_letter(char letter, const NumberShape& shape) {
  if (letter == '%') {
    if (!shape.has_digit || !shape.whole || shape.value < -32768.0 || shape.value > 32767.0) {
      raise(ErrorCode::TypeMismatch);
    }
  } else if (letter == '&') {
    if (!shape.whole || shape.value < -2147483648.0 || shape.value > 2147483647.0) {
      raise(ErrorCode::TypeMismatch);
    }
  }
}

// The bytes of a decimal number with its blanks out of the way.
class DecimalReader {
 public:
  explicit DecimalReader(std::string_view window) : window_(window) {}

  // The next byte that is not a blank, or 0 at the end (0 is no part of a number).
  char peek() {
    while (position_ < window_.size() && is_inner_blank(window_[position_])) ++position_;
    return position_ < window_.size() ? window_[position_] : '\0';
  }
  void advance() { ++position_; }

 private:
  std::string_view window_;
  std::size_t position_ = 0;
};

// The first 18 significant digits as an integer, and where the point stands.
class Mantissa {
 public:
  void add_digit(int digit, bool after_point) {
    if (!significant_) {
      if (digit == 0) {
        if (after_point) --point_;
        return;
      }
      significant_ = true;
      point_ = after_point ? point_ : 0;
    }
    if (!after_point) ++point_;
    if (kept_ < significant_digits) {
      digits_ = digits_ * 10 + static_cast<std::uint64_t>(digit);
      ++kept_;
    }
  }

  bool significant() const { return significant_; }
  // The number of digits from the first significant one up to the point, or
  // minus the zeros between the point and the first significant digit: 3 for
  // 123.45, -2 for 0.00123. The value is 0.d1d2... * 10^point.
  int point() const { return point_; }
  // The kept digits padded with zeros to 18, the integer d1d2...d18.
  std::uint64_t padded() const {
    std::uint64_t padded = digits_;
    for (int i = kept_; i < significant_digits; ++i) padded *= 10;
    return padded;
  }

 private:
  bool significant_ = false;
  int point_ = 0;
  int kept_ = 0;
  std::uint64_t digits_ = 0;
};

// 0.d1...d18 * 10^(point + exponent) is the integer d1...d18 times
// 10^(point + exponent - 18).
double scaled_value(const Mantissa& mantissa, int exponent, bool negative) {
  const int scale = std::clamp(mantissa.point() + exponent - significant_digits, min_scale, max_scale);
  const Extended integer = Extended::from_int(static_cast<std::int64_t>(mantissa.padded()));
  const double magnitude = round_to_binary64(scale_by_power_of_ten(integer, scale));
  return negative ? -magnitude : magnitude;
}

// Optional sign and digits after an exponent letter, capped at 32767.
int read_exponent(DecimalReader& reader) {
  bool negative = false;
  char c = reader.peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    reader.advance();
  }
  int exponent = 0;
  for (c = reader.peek(); is_digit(c); c = reader.peek()) {
    exponent = std::min(exponent_cap, exponent * 10 + digit_value(c));
    reader.advance();
  }
  return negative ? -exponent : exponent;
}

double read_decimal(std::string_view window) {
  DecimalReader reader(window);
  bool negative = false;
  char c = reader.peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    reader.advance();
  }

  NumberShape shape;
  Mantissa mantissa;
  bool after_point = false;
  for (c = reader.peek();; c = reader.peek()) {
    if (is_digit(c)) {
      shape.has_digit = true;
      mantissa.add_digit(digit_value(c), after_point);
    } else if (c == '.' && !after_point) {
      after_point = true;
      shape.whole = false;
    } else {
      break;
    }
    reader.advance();
  }

  int exponent = 0;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    reader.advance();
    shape.whole = false;
    exponent = read_exponent(reader);
  }

  // An all-zero mantissa is +0 whatever the sign and the exponent.
  shape.value = mantissa.significant() ? scaled_value(mantissa, exponent, negative) : 0.0;
  check_type_letter(reader.peek(), shape);
  return shape.value;
}

int radix_digit(char c) {
  if (is_digit(c)) return digit_value(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// `text` starts at the byte after the "&".
double read_radix(std::string_view text) {
  int radix = 8;
  if (!text.empty() && (text[0] == 'H' || text[0] == 'h')) {
    radix = 16;
    text.remove_prefix(1);
  } else if (!text.empty() && (text[0] == 'O' || text[0] == 'o')) {
    text.remove_prefix(1);
  }
  const std::string_view window = text.substr(0, window_size);

  std::size_t i = 0;
  bool negative = false;
  if (i < window.size() && (window[i] == '+' || window[i] == '-')) {
    negative = window[i] == '-';
    ++i;
  }
  NumberShape shape;
  std::uint64_t value = 0;
  for (; i < window.size() && radix_digit(window[i]) < radix; ++i) {
    shape.has_digit = true;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(radix_digit(window[i]));
    // Digits past 32 bits are read on and wrap; such a number is not whole.
    if (value > 0xFFFFFFFFu) {
      shape.whole = false;
      value &= 0xFFFFFFFFu;
    }
  }
  auto bits = static_cast<std::uint32_t>(value);
  if (negative) bits = static_cast<std::uint32_t>(0u - bits);
  // A value that fits in 16 bits is read as a signed 16-bit integer.
  shape.value = (bits >> 16) == 0 ? static_cast<double>(static_cast<std::int16_t>(bits))
                                  : static_cast<double>(static_cast<std::int32_t>(bits));
  check_type_letter(i < window.size() ? window[i] : '\0', shape);
  return shape.value;
}

// The working copy of the argument, as the string space accounts it; the
// bytes themselves are read in place, since the argument cannot change.
class WorkingCopy {
 public:
  explicit WorkingCopy(const ByteString& s) : size_(s.size()) { string_space().take(size_); }
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  ~WorkingCopy() { string_space().release(size_); }

 private:
  std::size_t size_;
};

}  // namespace

double decimal_value(const ByteString& s) {
  const WorkingCopy working(s);
  const std::string_view text = s.view();
  const std::string_view rest(std::find_if_not(text.begin(), text.end(), is_leading_blank), text.end());
  if (rest.starts_with('&')) return read_radix(rest.substr(1));
  return read_decimal(rest.substr(0, window_size));
}

}  // namespace doorweft
