/*
 * Draws the texts by running a fixed list of small recipes, each the same number of times, against
 * one TextMaker. The maker wraps a single random engine, and every recipe takes its characters,
 * lengths and numbers from it. The draws therefore form one sequence: adding, removing or
 * reordering a recipe, or changing how much one draws, changes the texts that come after it.
 * Numeric edges are computed in long double and divided by 60, so that the chain's multiplication
 * by 60 lands back on them.
 */
#include "numbers/minutes_texts.h"

#include "support/x87.h"

#if DOORWEFT_HAVE_X87

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>

namespace doorweft::testing {
namespace {

class TextMaker {
 public:
  explicit TextMaker(std::uint32_t seed) : rng_(seed) {}

  // Gives 0 to n - 1; n must be positive, since it is the divisor.
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  bool coin() { return below(2) == 0; }
  // The choices must not be empty. A character listed twice is twice as likely, which the type
  // letters below use for % and &.
  char pick(const char* choices) {
    const std::string_view s(choices);
    return s[static_cast<std::size_t>(below(static_cast<int>(s.size())))];
  }
  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }
  // Minus comes out one time in three, plus one in six (2/3 x 1/4), and no sign half the time.
  std::string sign() { return std::string(below(3) == 0 ? "-" : (below(4) == 0 ? "+" : "")); }
  // printf of a long double with `precision` significant digits.
  static std::string printed(long double v, int precision) {
    // The callers ask for at most 20 digits, so sign, point and exponent fit with room to spare.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Lg", precision, v);
    return buffer;
  }
  float random_float(float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(rng_);
  }
  std::uint32_t bits() { return static_cast<std::uint32_t>(rng_()); }

  // Near the tie between a binary32 and the next one up, divided by 60.
  std::string near_binary32_tie(float low, float high) {
    const float f = random_float(low, high);
    const float next = std::nextafter(f, std::numeric_limits<float>::infinity());
    // Two neighbouring floats add and halve exactly in long double; the division by 60 is what
    // rounds. Printing 16 to 20 digits then puts the text on the tie or slightly to either side.
    const long double tie = (static_cast<long double>(f) + next) / 2 / 60;
    return printed(tie, 16 + below(5));
  }

  std::string with_blanks(std::string s) {
    const int count = 1 + below(3);
    for (int i = 0; i < count; ++i) {
      // The + 1 lets a blank go after the last character and keeps the bound positive for an empty
      // string.
      const auto at = static_cast<std::size_t>(below(static_cast<int>(s.size()) + 1));
      s.insert(at, 1, pick(" \t\n\r"));
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

using Kind = std::function<std::string(TextMaker&)>;

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      // plain integers
      [](TextMaker& m) { return m.sign() + m.digits(1 + m.below(8)); },
      // decimals with many digits
      [](TextMaker& m) { return m.sign() + m.digits(m.below(6)) + "." + m.digits(1 + m.below(24)); },
      // exponents with every letter
      [](TextMaker& m) {
        return m.sign() + m.digits(1 + m.below(4)) + (m.coin() ? std::string(".").append(m.digits(m.below(6))) : "") +
               m.pick("EeDd") + (m.coin() ? std::string(1, m.pick("+-")) : "") + std::to_string(m.below(45));
      },
      // ties of the binary32 rounding, small and large
      [](TextMaker& m) { return m.near_binary32_tie(0.01f, 1e4f); },
      [](TextMaker& m) { return m.near_binary32_tie(1e6f, 1e16f); },
      // the binary32 overflow edge: (2^128 - 2^103) / 60, nudged
      [](TextMaker& m) {
        const long double edge = (0x1p128L - 0x1p103L) / 60;
        // The nudge is at most 2e-8 of the edge, less than half the spacing of floats there, so a
        // text falls either on the largest float or on overflow.
        return std::string(m.coin() ? "-" : "") +
               TextMaker::printed(edge * (1 + (m.below(41) - 20) * 1e-9L), 10 + m.below(10));
      },
      // the largest binary32 values, below the edge
      [](TextMaker& m) { return TextMaker::printed(m.random_float(1e37f, 3.4e38f) / 60.0L, 7 + m.below(12)); },
      // subnormal results
      [](TextMaker& m) {
        // Whole multiples of the smallest subnormal, from 2^-149 up to 2^-126, which is already
        // the smallest normal value.
        const float tiny = std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + m.below(1 << 23));
        return m.sign() + TextMaker::printed(tiny / 60.0L, 3 + m.below(16));
      },
      // near the binary64 overflow of the decimal value itself
      [](TextMaker& m) { return "1.79769313486231" + m.digits(1 + m.below(6)) + "e308"; },
      // far ends of the exponent
      [](TextMaker& m) { return m.sign() + m.digits(1 + m.below(3)) + "e" + (m.coin() ? "-" : "") + std::to_string(30 + m.below(400)); },
      // negative values of any size
      [](TextMaker& m) {
        // Powers from 10^-45 to 10^34; dividing by 7 mostly gives digits that do not end, so the
        // printed precision matters.
        return std::string("-").append(
            TextMaker::printed(std::pow(10.0L, m.below(80) - 45) * (1 + m.below(1000)) / 7, 3 + m.below(15)));
      },
      // type letters after whole, fractional and out-of-range numbers
      [](TextMaker& m) {
        const int shape = m.below(4);
        std::string n = shape == 0 ? m.sign() + m.digits(1 + m.below(6))
                        : shape == 1 ? m.sign() + m.digits(1 + m.below(11))
                        : shape == 2 ? m.digits(1 + m.below(3)) + "." + m.digits(m.below(3))
                                     : m.digits(1) + "e" + m.digits(1);
        return n + (m.below(3) == 0 ? " " : "") + m.pick("%&!#%&");
      },
      // radix forms
      [](TextMaker& m) {
        static const char* const prefixes[] = {"&H", "&h", "&O", "&o", "&"};
        const std::string prefix = prefixes[m.below(5)];
        const bool hex = prefix.size() == 2 && (prefix[1] | 0x20) == 'h';
        std::string s = prefix + (m.below(4) == 0 ? std::string(1, m.pick("+-")) : "");
        const int count = m.below(12);
        // The octal choices include 8 on purpose: it is no octal digit and ends the number early.
        // Up to 11 hex digits also run past 32 bits.
        for (int i = 0; i < count; ++i) s += hex ? m.pick("0123456789ABCDEFabcdef") : m.pick("012345678");
        return s + (m.below(3) == 0 ? std::string(1, m.pick("%&!# g")) : "");
      },
      // blanks inside and around
      [](TextMaker& m) { return m.with_blanks(m.sign() + m.digits(1 + m.below(5)) + "." + m.digits(1 + m.below(5))); },
      [](TextMaker& m) { return std::string(static_cast<std::size_t>(m.below(4)), m.pick(" \t\n\r")) + (m.coin() ? "&H" : "") + m.digits(1 + m.below(4)); },
      // junk bytes of any value
      [](TextMaker& m) {
        std::string s;
        const int count = m.below(10);
        // Any byte can appear, zero included, so a text's length must come from the string and not
        // from a terminator.
        for (int i = 0; i < count; ++i) s += m.coin() ? m.pick("0123456789.+-eEdD&%") : static_cast<char>(m.bits() & 0xFF);
        return s;
      },
  };
  return all;
}

}  // namespace

// Texts may repeat, and a different per_kind also changes the texts of every kind after the first,
// since all share one maker.
std::vector<std::string> minutes_texts(std::uint32_t seed, std::size_t per_kind) {
  TextMaker maker(seed);
  std::vector<std::string> texts;
  for (const auto& kind : kinds()) {
    for (std::size_t i = 0; i < per_kind; ++i) texts.push_back(kind(maker));
  }
  return texts;
}

}  // namespace doorweft::testing

#endif
