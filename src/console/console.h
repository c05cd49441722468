// The program's screen: a 25 x 80 colour text console with one cursor and one
// current colour, scrolling rows 1 to 24 while row 25 stays put. Text goes to
// standard output instead when that is not a terminal.
#ifndef DOORWEFT_CONSOLE_CONSOLE_H_
#define DOORWEFT_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/screen/console_device.h"
#include "strings/byte_string.h"
#include "files/screen_output.h"

namespace doorweft {

class Console : public ScreenOutput {
 public:
  static constexpr int rows = 25;
  static constexpr int width = 80;
  // The last row of the scrolling text window.
  static constexpr int window_rows = 24;

  explicit Console(ConsoleDevice& device);

  void start_console();
  void clear_screen();
  // Raises IllegalFunctionCall with no value at all or a value out of range;
  // then nothing changes. A terminal has no border: its value is only checked.
  void set_colors(std::optional<int> foreground, std::optional<int> background,
                  std::optional<int> border = std::nullopt);
  void write_text(const ByteString& text);
  void write_text_line(const ByteString& text);
  void sound_bell();
  void finish_console();

  // DOS direct console output: the bytes go out as they are, the console's
  // colours play no part, redirected standard output receives them. On the
  // display they act as a teletype at the console's cursor (CR, LF, BS and
  // BEL act, every other byte is a glyph in the cell's own attribute).
  void direct_output(std::string_view bytes);
  bool output_redirected() const { return output_redirected_; }
  bool input_redirected() const { return input_redirected_; }
  // Pause, drop waiting keys, wait for one key without echo.
  void wait_for_key();

  void write_to_screen(const ByteString& bytes) override;
  bool console_is_screen() const override { return !output_redirected_; }
  void write_to_console(const ByteString& bytes) override { direct_output(bytes.view()); }
  void release_held_output() override { device_.release_output(); }

  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }

 private:
  void take_display();
  void show();
  void clear_display();
  void line_end();
  void put_glyph(std::uint8_t glyph);
  void write_on_display(std::string_view text);
  void write_redirected(std::string_view text);
  void apply_control(std::uint8_t code);
  void move_right();
  void move_left();
  void teletype(std::uint8_t byte);
  Display& display() { return device_.display(); }

  ConsoleDevice& device_;
  bool output_redirected_ = false;
  bool input_redirected_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t text_attribute_ = 0x07;
  int redirected_column_ = 1;
  bool display_taken_ = false;
  bool scroll_pending_ = false;
};

}  // namespace doorweft

#endif  // DOORWEFT_CONSOLE_CONSOLE_H_
