// A Dos for the fuzz targets: drive C: whose current directory is BBS\NODE1,
// and every name opens the same bytes.
#ifndef DOORWEFT_FUZZ_MEMORY_DOS_H_
#define DOORWEFT_FUZZ_MEMORY_DOS_H_

#include <algorithm>
#include <string_view>

#include "platform/dos.h"

namespace doorweft::fuzzing {

// Serves reads from one block of bytes and accepts writes without storing them. There is one read
// position for all handles, so opening any name starts the reading again from the first byte.
class MemoryDos final : public Dos {
 public:
  // Keeps a view and no copy: the bytes must outlive this object.
  explicit MemoryDos(std::string_view bytes = {}) : bytes_(bytes) {}

  DosVersion version() override { return {5, 0}; }
  // Counted from 0 here, so 2 is C:, while current_directory() counts from 1 and knows C: as 3.
  int default_drive() override { return 2; }
  DosResult<std::string> current_directory(int drive) override {
    if (drive != 3) return {.error = dos_error::kInvalidDrive};
    return {.value = "BBS\\NODE1"};
  }
  DosResult<DosHandle> open(const DosName&, DosAccess) override {
    position_ = 0;
    return {.value = 5};
  }
  DosResult<DosHandle> create(const DosName&) override { return {.value = 5}; }
  DosResult<Done> close(DosHandle) override { return {}; }
  void abandon(DosHandle) noexcept override {}
  DosResult<std::size_t> read(DosHandle, std::span<unsigned char> into) override {
    // Gives the smaller of the room and the rest, and 0 once all is read, which is how DOS reports
    // the end of a file. position_ never passes the size, so the subtraction cannot wrap.
    const std::size_t n = std::min(into.size(), bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, into.begin());
    position_ += n;
    return {.value = n};
  }
  DosResult<std::size_t> write(DosHandle, std::span<const unsigned char> bytes) override {
    // Reports a full write, so callers see no full disk.
    return {.value = bytes.size()};
  }
  DosResult<std::uint16_t> device_information(DosHandle) override { return {.value = 2}; }
  DosResult<Done> set_device_information(DosHandle, std::uint16_t) override { return {}; }
  int extended_error() override { return 0; }
  void disk_reset() override {}
  void set_critical_error_handler(CriticalErrorHandler*) override {}
  DosResult<DosHandle> open_device(HostDevice, DosAccess) override { return {.value = 6}; }
  std::optional<FileIdentity> identify(const DosName&) override { return std::nullopt; }
  std::optional<FileIdentity> identify(DosHandle) override { return std::nullopt; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace doorweft::fuzzing

#endif  // DOORWEFT_FUZZ_MEMORY_DOS_H_
