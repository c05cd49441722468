// Any bytes as a text file: every line is delivered without its line end,
// zero bytes and end-of-file mark, and the lines never hold more than the file.
#include <cstdlib>
#include <string>
#include <string_view>

#include "failure/error_code.h"
#include "files/text_file.h"
#include "support/fake_dos.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace doorweft;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  testing::FakeDos dos;
  dos.add_file("C:\\IN.TXT", std::string(bytes));
  TextFiles files(dos);
  files.open_for_reading("IN.TXT", 1);
  std::size_t delivered = 0;
  std::size_t lines = 0;
  for (;;) {
    try {
      const ByteString line = files.read_line(1);
      if (line.view().find_first_of(std::string_view("\r\n\0\x1a", 4)) != std::string_view::npos) {
        std::abort();
      }
      delivered += line.size() + 1;
      if (++lines > size || delivered > size + 1) std::abort();
    } catch (const Failure& failure) {
      if (failure.code() == ErrorCode::InputPastEndOfFile) break;
      if (failure.code() != ErrorCode::OutOfStringSpace) std::abort();
    }
  }
  files.close_all_channels();
  return 0;
}
