#include "conversion/caller_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/raised.h"

namespace doorweft {
namespace {

TEST(CallerRecord, BaudAndDataBitsFromLineFive) {
  struct Case {
    std::string line5, baud, data_bits;
  };
  const std::vector<Case> cases = {
      {"2400 BAUD,N,8,1", "2400", "8"},
      {"2400 BAUD,E,7,1", "2400", "7"},
      {"300 BAUD,N,8,1", "300", "8"},
      {" 300 BAUD,N,8,1", "300", "8"},
      {"19200 BAUD,N,8,1", "19200", "8"},
      {"9600 BAUD,N,8,1 ", "9600", ","},
      {"0 BAUD,N,8,1", "0 BA", "8"},
      // Five digits and more are kept whole: no line runs at 3840 or 1152.
      {"38400 BAUD,N,8,1", "38400", "8"},
      {"115200 BAUD,N,8,1", "115200", "8"},
      {"115200,N,8,1", "115200", "8"},
      // Only digits make the run: '/' and ':', the bytes on either side of them, end it.
      {"1200/75,N,8,1", "1200", "8"},
      {"2400:N,8,1", "2400", "8"},
      // Without a comma there are no settings to take the data bits from.
      {"1200", "1200", "8"},
      {"57600", "57600", "8"},
      {"300", "300", "8"},
      {"9600 BAUD", "9600", "8"},
      {"1920 BAUD", "19200", "8"},
      {"4800x", "4800", "8"},
      {"", "", "8"},
      // With one, the position rule stands, however short the settings.
      {"9600,N", "9600", "0"},
      {",", ",", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(baud_text_from(c.line5).str(), c.baud) << "'" << c.line5 << "'";
    EXPECT_EQ(data_bits_from(c.line5).str(), c.data_bits) << "'" << c.line5 << "'";
  }
}

TEST(CallerRecord, GraphicsCode) {
  struct Case {
    std::string line10, data_bits, code;
  };
  const std::vector<Case> cases = {
      {"0", "8", "NG"}, {"  0 ", "8", "NG"}, {"1", "8", "GR"},  {"00", "8", "GR"},
      {"", "8", "GR"},  {"\t0", "8", "GR"},  {"0", "7", "7E"},  {"1", "7", "7E"},
      {"N", "8", "NG"}, {"n", "8", "NG"},   {" N  ", "8", "NG"}, {"Y", "8", "GR"},
      {"y", "8", "GR"}, {"NO", "8", "GR"},  {"\tN", "8", "GR"}, {"N", "7", "7E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(graphics_code_from(c.line10, c.data_bits).str(), c.code) << "'" << c.line10 << "'";
  }
}

TEST(CallerRecord, SecondsLeft) {
  struct Case {
    std::string minutes;
    float seconds;
  };
  const std::vector<Case> cases = {
      {"126", 7560.0f}, {"2", 120.0f},  {"1.5", 90.0f}, {"-3", -180.0f},
      {"", 0.0f},       {"abc", 0.0f},  {"0.5", 30.0f}, {" 30 ", 1800.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seconds_left_from(c.minutes), c.seconds) << "'" << c.minutes << "'";
  }
  EXPECT_EQ(testing::raised([] { seconds_left_from("1E37"); }), ErrorCode::Overflow);
  EXPECT_EQ(testing::raised([] { seconds_left_from("1.5%"); }), ErrorCode::TypeMismatch);
}

}  // namespace
}  // namespace doorweft
