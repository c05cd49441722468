// Sequential text files on numbered channels: whole lines in and out,
// buffered, with every failure raised as one ErrorCode.
#ifndef DOORWEFT_FILES_TEXT_FILE_H_
#define DOORWEFT_FILES_TEXT_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dos.h"
#include "files/built_in_device.h"
#include "strings/byte_string.h"
#include "files/device_error.h"
#include "files/screen_output.h"

namespace doorweft {

enum class FileMode : std::uint8_t { Reading = 1, Writing = 2 };

inline constexpr std::uint16_t kBufferSize = 512;
// What a disk file open for writing holds back for its close: 31 lines of
// the longest string, a whole DOOR.SYS. Only more goes out before.
inline constexpr std::size_t kMostHeldBytes = 31 * (ByteString::max_length + 2);

// The state of one open channel, known only to text_file.cpp.
struct TextFile;

// The screen is brought up to date before a wait for a lock or a device: the
// caller sees it while we wait.
class TextFiles : private WaitHandler {
 public:
  static constexpr int kLastChannel = 255;

  explicit TextFiles(Dos& dos);
  // Releases the handles still open without writing anything out; a run
  // ends through close_all_channels.
  ~TextFiles() override;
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
  // Empties the file of that name now, if it is a regular file that no
  // other run of ours reads or writes (see Dos::empty_existing), so that a
  // run ending early leaves none of an earlier writer's bytes. Best effort:
  // it raises nothing, and creates, waits for and opens on a channel
  // nothing. A file open on a channel or read on one before, standard
  // output and the files named in `keep` are left alone.
  void empty_if_present(const ByteString& name, std::initializer_list<ByteString> keep);

 private:
  class ReleaseOnFailure;

  void open(const ByteString& name, int channel, FileMode mode);
  void check_channel_is_free(int channel) const;
  void check_not_open_elsewhere(const TextFile& file, const DosName& name) const;
  bool open_by_name(const ByteString& full_name) const;
  bool open_as_file(const FileIdentity& identity) const;
  void open_on_system(TextFile& file, const DosName& name);
  DosHandle open_or_create(const DosName& name);
  void open_built_in_device(TextFile& file, const BuiltInDevice& device);
  void apply_device_information(TextFile& file, bool raw);

  TextFile& open_file(int channel);
  int take_byte(TextFile& file);
  void write_byte(TextFile& file, unsigned char byte);
  void hold_line(TextFile& file, const ByteString& text);
  void write_out(TextFile& file);
  void write_out_held(TextFile& file);
  [[noreturn]] void short_write(TextFile& file);
  void empty_after_failure(TextFile& file) noexcept;
  void discard_written_file(TextFile& file) noexcept;
  void free_channel(const TextFile& file);
  void close_handle(TextFile& file);
  void release_handle(TextFile& file) noexcept;
  void release_held_output_before(const TextFile& file);
  void before_waiting() override;

  bool sharing_or_lock_violation();
  ErrorCode access_denied_code();
  ErrorCode transfer_failure_code(const TextFile& file);
  ErrorCode reading_open_code(int error);
  ErrorCode writing_open_code(int error);
  ErrorCode creation_code(int error);

  // The disk files opened for reading so far (the last few), which emptying
  // a file leaves alone.
  struct FileRead {
    std::string full_name;
    std::optional<FileIdentity> identity;
  };
  static constexpr std::size_t kFilesReadKept = 8;
  void remember_read(const TextFile& file);
  bool was_read(std::string_view full_name, const FileIdentity& identity) const;

  Dos& dos_;
  RaisingCriticalErrorHandler critical_error_handler_;
  ScreenOutput* screen_ = nullptr;
  std::array<std::unique_ptr<TextFile>, kLastChannel + 1> channels_;
  std::vector<FileRead> files_read_;
};

}  // namespace doorweft

#endif  // DOORWEFT_FILES_TEXT_FILE_H_
