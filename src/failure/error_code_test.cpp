/*
 * Checks the text of each code by its number, the fallback for numbers without one, and that
 * Failure gives the same text through what().
 */
#include "failure/error_code.h"

#include <gtest/gtest.h>

#include <string>

namespace doorweft {
namespace {

// The numbers are what the messages show, so each text is looked up by its number.
TEST(ErrorCode, EveryNumberHasItsStandardText) {
  const struct {
    int number;
    const char* text;
  } codes[] = {
      {5, "Illegal function call"}, {6, "Overflow"},
      {7, "Out of memory"},         {13, "Type mismatch"},
      {14, "Out of string space"},  {24, "Device timeout"},
      {25, "Device fault"},         {27, "Out of paper"},
      {52, "Bad file name or number"}, {53, "File not found"},
      {54, "Bad file mode"},        {55, "File already open"},
      {57, "Device I/O error"},     {59, "Bad record length"},
      {61, "Disk full"},            {62, "Input past end of file"},
      {64, "Bad file name"},        {67, "Too many files"},
      {68, "Device unavailable"},   {70, "Permission denied"},
      {71, "Disk not ready"},       {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
      {1, "Unprintable error"},     {56, "Unprintable error"},
      {255, "Unprintable error"},   {256, "Unprintable error"},
  };
  for (const auto& c : codes) {
    // Casting a number without an enumerator, such as 56, is well defined because ErrorCode has
    // int as its fixed underlying type.
    EXPECT_EQ(std::string(standard_text(static_cast<ErrorCode>(c.number))), c.text) << c.number;
  }
  // Reads what() up to its terminating zero, so a text that did not end there would show up here
  // as a difference.
  EXPECT_EQ(std::string(Failure(ErrorCode::DiskFull).what()), "Disk full");
}

}  // namespace
}  // namespace doorweft
