// Where the SCRN: device sends its bytes: the console implements this, tests
// pass their own.
#ifndef DOORWEFT_FILES_SCREEN_OUTPUT_H_
#define DOORWEFT_FILES_SCREEN_OUTPUT_H_

#include "strings/byte_string.h"

namespace doorweft {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;
  // Shows the bytes at the console's cursor as the console's write_text does
  // (control characters such as CR act as on the console).
  virtual void write_to_screen(const ByteString& bytes) = 0;
  // Whether standard output is the terminal the screen is shown on. Then
  // CONS: output goes through write_to_console instead, so that no byte of a
  // drop file acts on the terminal and the screen knows what it shows.
  virtual bool console_is_screen() const = 0;
  // Shows the bytes as direct console output does: CR, LF, BS and BEL act,
  // every other byte is a glyph.
  virtual void write_to_console(const ByteString& bytes) = 0;
  // Writes out what the screen holds back, before the channels reach a
  // device or pipe or wait for a lock: one may wait for the caller, who must
  // see the screen first, or be standard output itself. A screen the shell
  // drew over while the run was stopped is drawn again first.
  virtual void release_held_output() = 0;
};

}  // namespace doorweft

#endif  // DOORWEFT_FILES_SCREEN_OUTPUT_H_
