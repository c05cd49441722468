/*
 * Compares whole reports, line ends included, at stages that exercise the address: 10000 fills
 * four digits as 2710, 600 needs a leading zero, and 350 gives 015E with its letter in upper case.
 */
#include "trap/fatal_report.h"

#include <gtest/gtest.h>

namespace doorweft {
namespace {

TEST(FatalReport, Text) {
  EXPECT_EQ(fatal_report_text(ErrorCode::IllegalFunctionCall, 10000),
            "\r\nIllegal function call in line 10000 of module DOORWEFT at address 2710:0005\r\n");
  EXPECT_EQ(fatal_report_text(ErrorCode::DeviceIOError, 600),
            "\r\nDevice I/O error in line 600 of module DOORWEFT at address 0258:0039\r\n");
  EXPECT_EQ(fatal_report_text(ErrorCode::InternalFailure, 350),
            "\r\nUnprintable error in line 350 of module DOORWEFT at address 015E:0100\r\n");
}

}  // namespace
}  // namespace doorweft
