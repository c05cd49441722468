// Compares number_text with a changed copy of it (number_text_changed) for
// every binary32 bit pattern in [first, last], and prints the ones that differ.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "strings/byte_string.h"

namespace doorweft {
ByteString number_text(float value);
ByteString number_text_changed(float value);
}  // namespace doorweft

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::uint64_t first = std::strtoull(argv[1], nullptr, 0);
  const std::uint64_t last = std::strtoull(argv[2], nullptr, 0);
  unsigned long long differ = 0;
  for (std::uint64_t bits = first; bits <= last; ++bits) {
    const auto pattern = static_cast<std::uint32_t>(bits);
    float x;
    std::memcpy(&x, &pattern, sizeof x);
    bool same = false;
    try {
      same = doorweft::number_text(x) == doorweft::number_text_changed(x);
    } catch (...) {
    }
    if (!same && differ++ < 10) std::printf("differs: 0x%08x %.9g\n", static_cast<unsigned>(pattern), x);
  }
  std::printf("%llu differ\n", differ);
  return differ == 0 ? 0 : 1;
}
