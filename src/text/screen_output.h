// Where the SCRN: device sends its bytes: the console implements this, tests
// pass their own.
#ifndef DOORWEFT_TEXT_SCREEN_OUTPUT_H_
#define DOORWEFT_TEXT_SCREEN_OUTPUT_H_

#include "text/byte_string.h"

namespace doorweft {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;
  // Shows the bytes at the console's cursor as the console's write_text does
  // (control characters such as CR act as on the console).
  virtual void write_to_screen(const ByteString& bytes) = 0;
};

}  // namespace doorweft

#endif  // DOORWEFT_TEXT_SCREEN_OUTPUT_H_
