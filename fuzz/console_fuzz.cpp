// Arbitrary console work on terminals of several shapes: nothing may crash,
// the cursor stays on the console, and the terminal receives nothing but
// glyphs and our own sequences, whatever bytes the text holds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "failure/error_code.h"
#include "platform/screen/terminal_display.h"

namespace {

using namespace doorweft;

// Joins a real TerminalDisplay to an in-memory Display and gathers what it would send to the
// terminal in sent, so that the whole session can be checked at the end.
class RenderingDevice : public ConsoleDevice {
 public:
  explicit RenderingDevice(TerminalShape shape) : shape_(shape) {}
  // The console starts at home on a terminal it clears at its first drawing.
  ConsoleStart start() override {
    screen_.place_cursor(1, 1);
    // The renderer exists from here on. show_changes, ring_bell and finish use it without a null
    // test, so start must come before them.
    renderer_ = std::make_unique<TerminalDisplay>(screen_, shape_);
    return ConsoleStart{output_is_terminal, true, 1, 1};
  }
  Display& display() override { return screen_; }
  void show_changes() override {
    renderer_->show_changes();
    sent += renderer_->take_output();
  }
  void ring_bell() override {
    renderer_->bell();
    sent += renderer_->take_output();
  }
  void write_standard_output(std::string_view bytes) override { redirected += bytes; }
  void wait_for_key() override {}
  void finish() override {
    renderer_->restore();
    sent += renderer_->take_output();
  }

  bool output_is_terminal = true;
  std::string sent;
  std::string redirected;

 private:
  Display screen_{25, 80};
  std::unique_ptr<TerminalDisplay> renderer_;
  TerminalShape shape_;
};

bool is_sequence_end(char c) { return std::string_view("HmJKCrhl").find(c) != std::string_view::npos; }

// Our sequences are CSI, digits, ';' or '?', and one of our final bytes.
void check_terminal_bytes(const std::string& sent, bool utf8) {
  // Each branch moves i past one whole unit, so every byte is judged once: for ESC [ 1 ; 5 H, i
  // passes two bytes, then the three parameter bytes, then H.
  std::size_t i = 0;
  while (i < sent.size()) {
    const auto byte = static_cast<unsigned char>(sent[i]);
    if (byte == 0x1b) {
      if (i + 1 >= sent.size() || sent[i + 1] != '[') __builtin_trap();
      i += 2;
      while (i < sent.size() && ((sent[i] >= '0' && sent[i] <= '9') || sent[i] == ';' || sent[i] == '?')) ++i;
      if (i >= sent.size() || !is_sequence_end(sent[i])) __builtin_trap();
      ++i;
    } else if (byte < 0x20 || byte == 0x7f) {
      if (byte != '\r' && byte != '\n' && byte != '\a') __builtin_trap();
      ++i;
    } else if (byte >= 0x80 && utf8) {
      // Leads 0xC2 to 0xDF take two bytes and 0xE0 to 0xEF three, as in 0xE2 0x96 0x88. A stray
      // continuation byte, an overlong lead, a four-byte lead or a cut-off character traps.
      const std::size_t length = byte >= 0xE0 ? 3 : 2;
      if (byte < 0xC2 || byte >= 0xF0 || i + length > sent.size()) __builtin_trap();
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(sent[i + k]) & 0xC0) != 0x80) __builtin_trap();
      }
      i += length;
    } else {
      // On a terminal without UTF-8, 0x80 to 0x9F are the C1 controls. 0x9B alone would act as CSI
      // there.
      if (!utf8 && byte >= 0x80 && byte < 0xA0) __builtin_trap();
      ++i;
    }
  }
}

constexpr TerminalShape kShapes[] = {
    {25, 80, true}, {24, 80, true}, {40, 132, true}, {10, 40, true}, {25, 80, false}, {1, 1, true},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const TerminalShape shape = kShapes[data[0] % std::size(kShapes)];
  // data[1] once chose the start row; it is kept so that the corpus still fits.
  RenderingDevice device(shape);
  // Set before start_console, since start hands this flag to the console. The top bit of data[0]
  // also counts in the remainder above: 0x83 is 131, which picks shape 5 with output redirected.
  device.output_is_terminal = (data[0] & 0x80) == 0;
  Console console(device);
  console.start_console();
  std::size_t i = 2;
  while (i < size) {
    const std::uint8_t op = data[i++];
    // The low three bits of op choose the operation and the high five the text length, cut to what
    // is left. 0x2A is operation 2 with up to five bytes.
    const std::size_t length = std::min<std::size_t>(op >> 3, size - i);
    const std::string_view text(reinterpret_cast<const char*>(data + i), length);
    i += length;
    try {
      switch (op & 7) {
        case 0:
        case 1:
          console.write_text(ByteString(text));
          break;
        case 2:
          console.write_text_line(ByteString(text));
          break;
        case 3:
          // An empty text passes no value at all, which raises IllegalFunctionCall. Subtracting 8
          // lets small bytes give negative foregrounds, and the mask lets backgrounds reach 31,
          // past the limit of 15.
          console.set_colors(length > 0 ? std::optional<int>(static_cast<int>(text[0]) - 8) : std::nullopt,
                             length > 1 ? std::optional<int>(text[1] & 0x1F) : std::nullopt);
          break;
        case 4:
          console.clear_screen();
          break;
        case 5:
          console.direct_output(text);
          break;
        default:
          console.sound_bell();
      }
    } catch (const Failure& failure) {
      if (failure.code() != ErrorCode::IllegalFunctionCall) __builtin_trap();
    }
    // Column 81 is valid: it means the row is full and the next character has yet to wrap.
    if (console.cursor_row() < 1 || console.cursor_row() > Console::window_rows ||
        console.cursor_column() < 1 || console.cursor_column() > Console::width + 1) {
      __builtin_trap();
    }
  }
  // Finishing first puts the bytes of restore into sent, so they are checked too.
  console.finish_console();
  check_terminal_bytes(device.sent, shape.utf8);
  return 0;
}
