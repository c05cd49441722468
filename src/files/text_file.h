// Sequential text files on numbered channels: whole lines in and out,
// buffered, with every failure raised as one ErrorCode.
#ifndef DOORWEFT_FILES_TEXT_FILE_H_
#define DOORWEFT_FILES_TEXT_FILE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/dos.h"
#include "files/built_in_device.h"
#include "strings/byte_string.h"
#include "files/device_error.h"
#include "files/screen_output.h"

namespace doorweft {

enum class FileMode : std::uint8_t { Reading = 1, Writing = 2 };

inline constexpr std::uint16_t kBufferSize = 512;

// The state of one open channel.
struct TextFile {
  std::uint8_t channel = 0;
  FileMode mode = FileMode::Reading;
  DosHandle handle = 0;
  std::uint8_t device = 0;  // 0, or the code of a built-in device
  // Read and written a byte per system call, with no end-of-file mark.
  bool character_device = false;
  // Set for a file opened for writing until the write-out that empties it,
  // which the open itself makes.
  bool truncation_pending = false;
  // Cleared once reading has met the end.
  bool data_remaining = false;
  std::uint16_t capacity = 0;
  std::uint16_t count = 0;
  std::uint16_t position = 0;
  std::array<unsigned char, kBufferSize> buffer{};
  ByteString full_name;
  // Not part of the channel's own state: whether handle is still ours to
  // close, and the host file behind it for the same-file rule.
  bool handle_open = false;
  // SCRN:, or CONS: while standard output is the screen: written through the
  // screen output, with no handle of its own.
  bool on_screen = false;
  // A built-in device's last line ended at a CR whose LF has not come yet.
  bool lf_may_follow = false;
  std::optional<FileIdentity> identity;
};

class TextFiles {
 public:
  static constexpr int kLastChannel = 255;

  explicit TextFiles(Dos& dos);
  // Releases the handles still open without writing anything out; a run
  // ends through close_all_channels.
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  void install_critical_error_handler();
  void remove_critical_error_handler();
  // Where SCRN: writes; without one, SCRN: is DeviceUnavailable.
  void set_screen_output(ScreenOutput* screen);

  void open_for_reading(const ByteString& name, int channel);
  void open_for_writing(const ByteString& name, int channel);
  // The next line without its line end: CR LF, a lone CR and a lone LF each
  // end a line; zero bytes are dropped; 0x1A ends a file that is not a
  // character device.
  ByteString read_line(int channel);
  void write_line(int channel, const ByteString& text);
  // Writes out, closes and frees the channel, whatever fails; a free channel
  // is left alone.
  void close_channel(int channel);
  // Closes every channel even when one fails, then raises the first failure.
  void close_all_channels();
  bool is_open(int channel) const;
  // The open channel's state, or null.
  const TextFile* file(int channel) const;

 private:
  class ReleaseOnFailure;

  void open(const ByteString& name, int channel, FileMode mode);
  void check_channel_is_free(int channel) const;
  void check_not_open_elsewhere(const TextFile& file) const;
  void open_on_system(TextFile& file);
  DosHandle open_or_create(const ByteString& name);
  void open_built_in_device(TextFile& file, const BuiltInDevice& device);
  void apply_device_information(TextFile& file, bool raw);

  TextFile& open_file(int channel);
  int take_byte(TextFile& file);
  void write_byte(TextFile& file, unsigned char byte);
  void write_out(TextFile& file);
  [[noreturn]] void short_write(TextFile& file);
  void close_handle(TextFile& file);
  void release_handle(TextFile& file) noexcept;

  bool sharing_or_lock_violation();
  ErrorCode access_denied_code();
  ErrorCode transfer_failure_code(const TextFile& file);
  ErrorCode reading_open_code(int error);
  ErrorCode writing_open_code(int error);
  ErrorCode creation_code(int error);

  Dos& dos_;
  CriticalErrorTrap trap_;
  ScreenOutput* screen_ = nullptr;
  std::array<std::unique_ptr<TextFile>, kLastChannel + 1> channels_;
};

}  // namespace doorweft

#endif  // DOORWEFT_FILES_TEXT_FILE_H_
