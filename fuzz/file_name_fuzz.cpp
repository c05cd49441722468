// Any bytes as a file name: normalisation either raises one of its codes or
// gives a full name that is within the limit and normalises to itself.
#include <cstdlib>
#include <string_view>

#include "failure/error_code.h"
#include "files/file_name.h"
#include "support/fake_dos.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace doorweft;
  if (size > ByteString::max_length) return 0;
  testing::FakeDos dos;
  dos.set_current_directory(3, "BBS\\NODE1");
  const ByteString name(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const ByteString full = normalise_file_name(dos, name);
    const std::string_view text = full.view();
    if (text.size() > kMaxFullNameLength || text.size() < 3 || text[1] != ':') std::abort();
    if (text[2] != '\\' && text[2] != '/') std::abort();
    for (const char c : text.substr(1)) {
      if (c >= 'a' && c <= 'z') std::abort();
    }
    if (!(normalise_file_name(dos, full) == full)) std::abort();
  } catch (const Failure& failure) {
    const ErrorCode code = failure.code();
    if (code != ErrorCode::BadFileName && code != ErrorCode::BadFileNameOrNumber &&
        code != ErrorCode::DeviceUnavailable) {
      std::abort();
    }
  }
  return 0;
}
