/*
 * Checks the string operations, mostly through tables of deferred calls, then the accounting of
 * the string space. That space is one object shared by the whole process, so the accounting tests
 * compare with the count taken at their start instead of with zero.
 */
#include "strings/strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "failure/error_code.h"
#include "support/raised.h"

namespace doorweft {
namespace {

using testing::raised;

// The operation is a callable so that its strings are built and charged only while its own row
// runs; expected is a std::string, which takes no string space and can hold zero bytes.
struct TextCase {
  const char* name;
  std::function<ByteString()> operation;
  std::string expected;
};

TEST(Strings, Results) {
  // The blanks sit inside the tabs, so neither trim may remove anything.
  const std::string tab_ends("\t x \t", 5);
  const std::vector<TextCase> cases = {
      {"concat", [] { return concat("ab", "cd"); }, "abcd"},
      {"substring within", [] { return substring("2400 BAUD", 1, 4); }, "2400"},
      {"substring short", [] { return substring("300", 1, 4); }, "300"},
      {"substring past end", [] { return substring("ab", 3, 1); }, ""},
      {"substring count 0", [] { return substring("abc", 1, 0); }, ""},
      {"right_part short", [] { return right_part("12", 5); }, "12"},
      {"right_part tail", [] { return right_part("2400 BAUD,N,8,1", 5); }, "N,8,1"},
      {"right_part zero", [] { return right_part("abc", 0); }, ""},
      {"repeat twenty", [] { return repeat_char(20, " "); }, std::string(20, ' ')},
      {"repeat zero", [] { return repeat_char(0, " "); }, ""},
      {"repeat first byte", [] { return repeat_char(3, "xy"); }, "xxx"},
      {"repeat to the longest string", [] { return repeat_char(ByteString::max_length, "z"); },
       std::string(ByteString::max_length, 'z')},
      {"to_upper ascii only", [] { return to_upper("jane \x81\xa4z{`"); }, "JANE \x81\xa4Z{`"},
      {"trim_leading", [] { return trim_leading("  a b  "); }, "a b  "},
      {"trim_trailing", [] { return trim_trailing("  a b  "); }, "  a b"},
      {"trim blanks only", [] { return trim_trailing("   "); }, ""},
      {"trims keep tabs", [&] { return trim_leading(trim_trailing(ByteString(tab_ends))); }, tab_ends},
      {"zero bytes kept", [] { return trim_trailing(ByteString(std::string_view(" \0 ", 3))); },
       std::string(" \0", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.operation().str(), c.expected) << c.name;
  }
}

TEST(Strings, IllegalFunctionCalls) {
  // Already 32767 bytes, so one more byte makes 32768 and concat must refuse it.
  const ByteString longest(std::string(ByteString::max_length, 'x'));
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"negative count", [] { substring("abc", 1, -1); }},
      {"start zero", [] { substring("abc", 0, 1); }},
      {"negative right_part", [] { right_part("abc", -1); }},
      {"repeat negative", [] { repeat_char(-1, " "); }},
      {"repeat empty pattern", [] { repeat_char(3, ""); }},
      {"repeat empty pattern, zero count", [] { repeat_char(0, ""); }},
      {"concat past the limit", [&] { concat(longest, "y"); }},
  };
  for (const auto& [name, operation] : cases) {
    EXPECT_EQ(raised(operation), ErrorCode::IllegalFunctionCall) << name;
  }
}

TEST(Strings, EqualsIsExact) {
  EXPECT_TRUE(equals("COM0", "COM0"));
  EXPECT_FALSE(equals("com0", "COM0"));
  EXPECT_FALSE(equals("0", " 0"));
  EXPECT_EQ(length(ByteString(std::string(ByteString::max_length, 'x'))), 32767);
}

TEST(StringSpace, EveryLiveStringIsAccounted) {
  const std::size_t before = string_space().used();
  {
    ByteString a("hello");
    ByteString b = a;
    ByteString c = std::move(a);
    // a is empty after the move, so b and c account for 5 bytes each.
    EXPECT_EQ(string_space().used(), before + 10);
    b = c;
    // The assignment charges a temporary copy of 5 bytes and then releases b's old 5, so the total
    // is again 10.
    EXPECT_EQ(string_space().used(), before + 10);
  }
  EXPECT_EQ(string_space().used(), before);
}

TEST(StringSpace, FullSpaceRaisesFourteenAndRecovers) {
  const std::size_t before = string_space().used();
  std::vector<ByteString> held;
  const std::string chunk(ByteString::max_length, 'x');
  const ErrorCode first = raised([&] {
    // 32 chunks take 1048544 of the 1048576 bytes and leave at most 32, so the next one raises.
    // The vector moves its strings when it grows, because their move constructor is noexcept, and
    // so charges nothing twice.
    for (;;) held.emplace_back(chunk);
  });
  EXPECT_EQ(first, ErrorCode::OutOfStringSpace);
  EXPECT_LE(string_space().used(), StringSpace::capacity);
  // Room for about thirty of the longest strings, and the memory a hostile
  // drop file can make us hold is bounded by that.
  EXPECT_GE(held.size(), 30u);
  EXPECT_LE(held.size(), 32u);
  // The result is exactly max_length bytes, so it passes concat's own check and fails for want of
  // room in the space.
  EXPECT_EQ(raised([&] { concat(held.front(), ByteString()); }), ErrorCode::OutOfStringSpace);
  held.clear();
  EXPECT_EQ(string_space().used(), before);
  // The held strings have given their space back, so here it is the length check that raises.
  EXPECT_EQ(raised([] { ByteString(std::string(ByteString::max_length + 1, 'x')); }),
            ErrorCode::OutOfStringSpace);
}

}  // namespace
}  // namespace doorweft
