#include "trap/error_trap.h"

#include <gtest/gtest.h>

namespace doorweft {
namespace {

// An internal failure is never trapped: it goes straight to the fatal report,
// while every code of the table gets its one-line message.
TEST(ErrorTrap, OnlyInternalFailuresSkipTheTrap) {
  EXPECT_TRUE(needs_fatal_report(ErrorCode::InternalFailure));
  for (const ErrorCode code : {ErrorCode::IllegalFunctionCall, ErrorCode::OutOfStringSpace,
                               ErrorCode::PathFileAccessError, ErrorCode::PathNotFound}) {
    EXPECT_FALSE(needs_fatal_report(code)) << code_number(code);
  }
}

}  // namespace
}  // namespace doorweft
