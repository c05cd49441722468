/*
 * Checks decimal_value from the outside, on results, on raised error codes and on its use of the
 * string space. Cases that yield a number go through one table-driven helper that compares bit
 * patterns, while failing texts are run inside raised and matched against an ErrorCode. The last
 * test fills the string space that all ByteString objects share, so it has to hold and drop its
 * strings in a fixed order.
 */
#include "numbers/decimal_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "failure/error_code.h"
#include "support/raised.h"

namespace doorweft {
namespace {

using testing::raised;

// Comparing bits rather than doubles tells -0.0 from 0.0, which == treats as equal: "-0" must give
// +0, but "-1E-400" underflows to -0.0.
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

struct ValueCase {
  std::string text;
  double expected;
};

void expect_values(const std::vector<ValueCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(bits(decimal_value(ByteString(c.text))), bits(c.expected)) << '"' << c.text << '"';
  }
}

TEST(DecimalValue, Decimal) {
  expect_values({
      {"126", 126},
      {" \t\n45 \t", 45},
      {"1 2 3", 123},
      {"- 5", -5},
      {"+\r\n7", 7},
      {"\r5", 5},
      {"12abc", 12},
      {"1,5", 1},
      {".5", 0.5},
      {"60.", 60},
      {"1.5.3", 1.5},
      {"1.5E2", 150},
      {"1.5e2", 150},
      {"1.5D2", 150},
      {"1.5d+2", 150},
      {"1 . 5 E - 1", 0.15},
      {"250e-2", 2.5},
      {"3e", 3},
      {"1.5+3", 1.5},
      {"", 0},
      {"abc", 0},
      {".", 0},
      {"--5", 0},
      {"+-5", 0},
      {"-0", 0},
      {"-0.000e5", 0},
      {"000123.2500", 123.25},
      {"0.0625", 0.0625},
      {"0.0025", 0.0025},
      {"25e-4", 0.0025},
      // Digits after the 18th significant one count as zeros, unrounded.
      {"1234567890123456789", 1234567890123456780.0},
      {"1000000000000000065", 1e18},
      {"0.0001234567890123456789", 0.000123456789012345678},
      {"1E-400", 0},
      {"-1E-400", -0.0},
      {"1e-99999999999999999999", 0},
  });
}

// The 255 bytes are counted after leading blanks and after "&H" are dropped. With 253 blanks
// between them the 5 is byte 255 and is read, giving 15; one blank more pushes it out and leaves
// 1.
TEST(DecimalValue, ExaminesAtMost255Bytes) {
  const std::string zeros(300, '0');
  const std::string blanks(253, ' ');
  expect_values({
      {"1" + zeros, 1e254},
      {"   1" + zeros, 1e254},
      {"1" + blanks + "5", 15},
      {"1" + blanks + " 5", 1},
      {"0." + zeros + "1", 0},
      {"&H" + std::string(254, '0') + "1", 1},
      {"&H" + std::string(255, '0') + "1", 0},
      // A type letter past the window is not looked at.
      {"&H" + std::string(255, 'F') + "%", -1},
  });
}

TEST(DecimalValue, RadixForms) {
  expect_values({
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&h1f", 31},
      {"&HaBc", 2748},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&H-10", -16},
      {"&-5", -5},
      {"&H-0", 0},
      {"&H", 0},
      {"&", 0},
      {"&H 10", 0},
      {" \t&H10", 16},
      {"\r&H10", 0},
      {"&HG", 0},
      {"&H@1", 0},
      {"&H10%", 16},
      {"&HFFFF%", -1},
      {"&HFFFFFFFF&", -1},
      {"&H10000&", 65536},
      // Past 32 bits the digits wrap.
      {"&H100000001", 1},
  });
}

TEST(DecimalValue, TypeLetters) {
  expect_values({
      {"126%", 126},
      {"126&", 126},
      {"126 %", 126},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"-2147483648&", -2147483648.0},
      {"2147483647&", 2147483647.0},
      {"1.5!", 1.5},
      {"1.5#", 1.5},
      {"0%", 0},
      {"\r&", 0},
      {"12%3", 12},
  });
  // Each text breaks one rule of its letter: no digit ("-%"), a point or exponent even when the
  // value is whole ("126.%", "1E2%"), out of range ("40000%"), or radix digits past 32 bits
  // ("&H100000000&").
  const std::vector<std::string> mismatches = {
      "126.5%", "126.%", "40000%", "-32769%", "1E2%", "3e%", "%", "-%", "\r%", "1.5&", "2147483648&",
      "1e3&", "&H10000%", "&H%", "&H100000000%", "&H100000000&", "1234567890123456789%"};
  for (const auto& text : mismatches) {
    EXPECT_EQ(raised([&] { decimal_value(ByteString(text)); }), ErrorCode::TypeMismatch) << '"' << text << '"';
  }
}

TEST(DecimalValue, Overflow) {
  // The huge exponent is capped at 32767 and its scale clamped to 314, still enough to overflow.
  // The 200 nines have the point at 200, so with e120 the scale is 200 + 120 - 18 = 302.
  const std::vector<std::string> overflows = {"1E309", "-1.8e308", "1e99999999999999999999",
                                              std::string(200, '9') + "e120"};
  for (const auto& text : overflows) {
    EXPECT_EQ(raised([&] { decimal_value(ByteString(text)); }), ErrorCode::Overflow) << text;
  }
  // The overflow check comes before the type letter.
  EXPECT_EQ(raised([] { decimal_value("1E400%"); }), ErrorCode::Overflow);
  EXPECT_EQ(bits(decimal_value("1.79e308")), bits(1.79e308));
}

TEST(DecimalValue, WorkingCopyNeedsStringSpace) {
  // Built before the space is filled and passed by reference later, so that the failure comes from
  // the working copy and not from making the argument.
  const ByteString text("12345678");
  std::vector<ByteString> held;
  const std::string chunk(ByteString::max_length, 'x');
  // Only the raised error ends the endless loop.
  ASSERT_EQ(raised([&] {
              for (;;) held.emplace_back(chunk);
            }),
            ErrorCode::OutOfStringSpace);
  // Leaves 4 bytes free, fewer than the 8 the working copy needs.
  held.emplace_back(std::string(string_space().room() - 4, 'x'));
  EXPECT_EQ(raised([&] { decimal_value(text); }), ErrorCode::OutOfStringSpace);
  // Giving that room back lets the same call succeed.
  held.pop_back();
  EXPECT_EQ(decimal_value(text), 12345678);
}

}  // namespace
}  // namespace doorweft
