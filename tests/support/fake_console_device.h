// A console device in memory: the display is only cells, standard output a
// string, and the bell and the key prompt are counted.
#ifndef DOORWEFT_TESTS_SUPPORT_FAKE_CONSOLE_DEVICE_H_
#define DOORWEFT_TESTS_SUPPORT_FAKE_CONSOLE_DEVICE_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/screen/console_device.h"
#include "platform/screen/display.h"

namespace doorweft::testing {

class FakeConsoleDevice : public ConsoleDevice {
 public:
  // What start() reports: a terminal on both sides, cursor at row 1, column 1.
  ConsoleStart start_state{true, true, 1, 1};
  Display screen{25, 80};
  std::string standard_output;
  int bells = 0;
  int keys_waited = 0;
  // Output releases asked for, and what runs at each (a test's check of
  // their order against other calls).
  int releases = 0;
  std::function<void()> on_release;
  bool finished = false;

  ConsoleStart start() override { return start_state; }
  Display& display() override { return screen; }
  void show_changes() override {}
  void ring_bell() override { ++bells; }
  void write_standard_output(std::string_view bytes) override { standard_output.append(bytes); }
  void release_output() override {
    ++releases;
    if (on_release) on_release();
  }
  void wait_for_key() override { ++keys_waited; }
  void finish() override { finished = true; }

  // The glyphs of one row, 80 bytes.
  std::string row_text(int row) const;
};

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_FAKE_CONSOLE_DEVICE_H_
