// Test helper: the ErrorCode an operation raises.
#ifndef DOORWEFT_TESTS_SUPPORT_RAISED_H_
#define DOORWEFT_TESTS_SUPPORT_RAISED_H_

#include <gtest/gtest.h>

#include <functional>

#include "failure/error_code.h"

namespace doorweft::testing {

// Runs the operation and gives the code of the Failure it raised; a test
// failure is recorded when it raises nothing.
inline ErrorCode raised(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.code();
  }
  ADD_FAILURE() << "the operation raised nothing";
  return ErrorCode::InternalFailure;
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_RAISED_H_
