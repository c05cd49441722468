// The two fixed screens: the usage message and the title screen.
#ifndef DOORWEFT_CONSOLE_SCREENS_H_
#define DOORWEFT_CONSOLE_SCREENS_H_

#include "console/console.h"
#include "strings/byte_string.h"

namespace doorweft {

// Two lines between empty rows, from where the cursor stands, with a bell
// before and after.
void show_usage_screen(Console& console);
// Clears the screen and fills rows 1 to 17; the cursor ends on row 18.
void show_title_screen(Console& console);
// Writes the text centred on an 80-column row, then a line end. Raises
// IllegalFunctionCall for a text longer than 80 characters.
void print_centered(Console& console, const ByteString& text);

}  // namespace doorweft

#endif  // DOORWEFT_CONSOLE_SCREENS_H_
