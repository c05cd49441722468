#include "files/text_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "failure/error_code.h"
#include "files/file_name.h"

namespace doorweft {

// The state of one open channel.
struct TextFile {
  std::uint8_t channel = 0;
  FileMode mode = FileMode::Reading;
  DosHandle handle = 0;
  std::uint8_t device = 0;  // 0, or the code of a built-in device
  // Read and written a byte per system call, with no end-of-file mark.
  bool character_device = false;
  // Cleared once reading has met the end.
  bool data_remaining = false;
  std::uint16_t capacity = 0;
  std::uint16_t count = 0;
  std::uint16_t position = 0;
  std::array<unsigned char, kBufferSize> buffer{};
  ByteString full_name;
  // A disk file open for writing: every byte written since the open, for
  // the one write at its close.
  std::string held;
  // The name as the system looks it up, to empty the file after a failure.
  std::string written_name;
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

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kEndOfFileMark = 0x1A;
constexpr int kEnd = -1;
constexpr std::size_t kPieceLength = 255;

bool is_character_device(const TextFile& file) { return file.character_device; }

// Gathers a line in pieces of 255 bytes. It refuses a byte as soon as the
// line would not fit in a string, so an endless line costs no more reading
// than the string space allows.
class LineGatherer {
 public:
  void add(unsigned char byte) {
    const std::size_t limit = std::min(ByteString::max_length, string_space().room());
    if (joined_.size() + piece_.size() + 1 > limit) raise(ErrorCode::OutOfStringSpace);
    consume();
    piece_.push_back(static_cast<char>(byte));
    if (piece_.size() == kPieceLength) join();
  }

  // A byte the line drops still counts against the bound: endless zero
  // bytes must end as an endless line does.
  void drop() { consume(); }

  ByteString finish() {
    join();
    return ByteString(joined_);
  }

 private:
  void join() {
    joined_.append(piece_);
    piece_.clear();
  }

  void consume() {
    if (++consumed_ > ByteString::max_length) raise(ErrorCode::OutOfStringSpace);
  }

  std::string joined_;
  std::string piece_;
  std::size_t consumed_ = 0;
};

}  // namespace

// Gives the handle back to the system when an open or a close fails after
// the handle was obtained.
class TextFiles::ReleaseOnFailure {
 public:
  ReleaseOnFailure(TextFiles& files, TextFile& file) : files_(files), file_(file) {}
  ~ReleaseOnFailure() {
    if (armed_) files_.release_handle(file_);
  }
  ReleaseOnFailure(const ReleaseOnFailure&) = delete;
  ReleaseOnFailure& operator=(const ReleaseOnFailure&) = delete;
  void dismiss() { armed_ = false; }

 private:
  TextFiles& files_;
  TextFile& file_;
  bool armed_ = true;
};

TextFiles::TextFiles(Dos& dos) : dos_(dos), critical_error_handler_(dos) { dos_.set_wait_handler(this); }

TextFiles::~TextFiles() {
  dos_.set_wait_handler(nullptr);
  for (auto& file : channels_) {
    if (file) release_handle(*file);
  }
}

void TextFiles::install_critical_error_handler() { dos_.set_critical_error_handler(&critical_error_handler_); }
void TextFiles::remove_critical_error_handler() { dos_.set_critical_error_handler(nullptr); }
void TextFiles::set_screen_output(ScreenOutput* screen) { screen_ = screen; }

// Only a regular file has an identity: anything else may wait for the caller
// or be standard output.
void TextFiles::release_held_output_before(const TextFile& file) {
  if (!file.identity) before_waiting();
}

void TextFiles::before_waiting() {
  if (screen_ != nullptr) screen_->release_held_output();
}

void TextFiles::open_for_reading(const ByteString& name, int channel) {
  open(name, channel, FileMode::Reading);
}

void TextFiles::open_for_writing(const ByteString& name, int channel) {
  open(name, channel, FileMode::Writing);
}

void TextFiles::open(const ByteString& name, int channel, FileMode mode) {
  if (name.empty()) raise(ErrorCode::BadFileNameOrNumber);
  const BuiltInDevice* device = find_built_in_device(name);
  if (device != nullptr && name.size() > kMaxFullNameLength) raise(ErrorCode::BadFileName);
  NormalisedName normalised = device != nullptr ? NormalisedName{name, {}} : normalise_name(dos_, name);
  check_channel_is_free(channel);

  std::unique_ptr<TextFile> file;
  try {
    file = std::make_unique<TextFile>();
  } catch (const std::bad_alloc&) {
    raise(ErrorCode::OutOfMemory);
  }
  file->channel = static_cast<std::uint8_t>(channel);
  file->mode = mode;
  file->capacity = kBufferSize;
  file->full_name = std::move(normalised.full_name);
  file->written_name = std::move(normalised.written);

  if (device != nullptr) {
    open_built_in_device(*file, *device);
  } else {
    const DosName system_name(file->full_name.view(), file->written_name);
    if (mode == FileMode::Writing) check_not_open_elsewhere(*file, system_name);
    open_on_system(*file, system_name);
    if (mode == FileMode::Reading) remember_read(*file);
  }
  file->data_remaining = true;
  channels_[static_cast<std::size_t>(channel)] = std::move(file);
}

void TextFiles::check_channel_is_free(int channel) const {
  if (channel < 1 || channel > kLastChannel) raise(ErrorCode::BadFileNameOrNumber);
  if (channels_[static_cast<std::size_t>(channel)]) raise(ErrorCode::FileAlreadyOpen);
}

// By name as text first, then by the host file the name reaches, so that a
// link or a slash for a backslash cannot write over a file being read.
void TextFiles::check_not_open_elsewhere(const TextFile& file, const DosName& name) const {
  if (open_by_name(file.full_name)) raise(ErrorCode::FileAlreadyOpen);
  const std::optional<FileIdentity> identity = dos_.identify(name);
  if (identity && open_as_file(*identity)) raise(ErrorCode::FileAlreadyOpen);
}

bool TextFiles::open_by_name(const ByteString& full_name) const {
  return std::any_of(channels_.begin(), channels_.end(), [&](const auto& other) {
    return other && other->device == 0 && other->full_name == full_name;
  });
}

// Standard output counts as open: the console writes it.
bool TextFiles::open_as_file(const FileIdentity& identity) const {
  const bool on_channel = std::any_of(channels_.begin(), channels_.end(), [&](const auto& other) {
    return other && other->device == 0 && other->identity == identity;
  });
  return on_channel || dos_.identify(kStandardOutputHandle) == identity;
}

void TextFiles::remember_read(const TextFile& file) {
  if (files_read_.size() == kFilesReadKept) files_read_.erase(files_read_.begin());
  files_read_.push_back({std::string(file.full_name.view()), file.identity});
}

bool TextFiles::was_read(std::string_view full_name, const FileIdentity& identity) const {
  return std::any_of(files_read_.begin(), files_read_.end(), [&](const FileRead& read) {
    return read.full_name == full_name || read.identity == identity;
  });
}

void TextFiles::empty_if_present(const ByteString& name, std::initializer_list<ByteString> keep) {
  // A name that cannot be used here fails again, and is reported, when it
  // is opened.
  try {
    if (name.empty() || find_built_in_device(name) != nullptr) return;
    const NormalisedName target = normalise_name(dos_, name);
    const DosName system_name(target.full_name.view(), target.written);
    // Nothing more is looked up when there is nothing to empty.
    const std::optional<FileIdentity> identity = dos_.identify(system_name);
    if (!identity || open_by_name(target.full_name) || open_as_file(*identity)) return;
    if (was_read(target.full_name.view(), *identity)) return;
    for (const ByteString& other : keep) {
      if (other.empty() || find_built_in_device(other) != nullptr) continue;
      const NormalisedName kept = normalise_name(dos_, other);
      if (kept.full_name == target.full_name) return;
      if (dos_.identify(DosName(kept.full_name.view(), kept.written)) == identity) return;
    }
    (void)dos_.empty_existing(system_name);
  } catch (const Failure&) {
  }
}

void TextFiles::open_on_system(TextFile& file, const DosName& name) {
  if (file.mode == FileMode::Reading) {
    const DosResult<DosHandle> opened = dos_.open(name, DosAccess::ReadOnly);
    if (opened.failed()) raise(reading_open_code(opened.error));
    file.handle = opened.value;
  } else {
    file.handle = open_or_create(name);
  }
  file.handle_open = true;
  ReleaseOnFailure release(*this, file);
  file.identity = dos_.identify(file.handle);
  apply_device_information(file, /*raw=*/true);
  if (file.mode == FileMode::Writing && !is_character_device(file)) {
    // Emptied now rather than at the first write-out, so that a run killed
    // before then leaves no previous caller in the file: an empty write
    // truncates the file where it stands.
    if (dos_.write(file.handle, {}).failed()) raise(transfer_failure_code(file));
  }
  release.dismiss();
}

DosHandle TextFiles::open_or_create(const DosName& name) {
  const DosResult<DosHandle> first = dos_.open(name, DosAccess::WriteOnly);
  if (!first.failed()) return first.value;
  if (first.error != dos_error::kFileNotFound) raise(writing_open_code(first.error));

  const DosResult<DosHandle> created = dos_.create(name);
  if (created.failed()) raise(creation_code(created.error));
  const DosResult<void> closed = dos_.close(created.value);
  if (closed.failed()) raise(access_denied_code());

  const DosResult<DosHandle> second = dos_.open(name, DosAccess::WriteOnly);
  if (second.failed()) {
    if (second.error == dos_error::kFileNotFound) raise(ErrorCode::FileNotFound);
    if (second.error == dos_error::kPathNotFound) raise(ErrorCode::TooManyFiles);
    raise(writing_open_code(second.error));
  }
  return second.value;
}

void TextFiles::open_built_in_device(TextFile& file, const BuiltInDevice& device) {
  if (device.code == kPipeDeviceCode) raise(ErrorCode::DeviceUnavailable);
  const bool reading = file.mode == FileMode::Reading;
  if (reading ? !device.readable : !device.writable) raise(ErrorCode::BadFileMode);
  file.device = device.code;
  file.character_device = true;
  // Reading takes one byte per call, so no byte beyond the line is consumed.
  if (reading) file.capacity = 1;
  if (!device.host) {
    if (screen_ == nullptr) raise(ErrorCode::DeviceUnavailable);
    file.on_screen = true;
    return;
  }
  if (device.code == kConsoleDeviceCode && screen_ != nullptr && screen_->console_is_screen()) {
    file.on_screen = true;
    return;
  }
  const DosResult<DosHandle> opened =
      dos_.open_device(*device.host, reading ? DosAccess::ReadOnly : DosAccess::WriteOnly);
  if (opened.failed()) raise(reading ? reading_open_code(opened.error) : writing_open_code(opened.error));
  file.handle = opened.value;
  file.handle_open = true;
  ReleaseOnFailure release(*this, file);
  apply_device_information(file, /*raw=*/reading);
  release.dismiss();
}

void TextFiles::apply_device_information(TextFile& file, bool raw) {
  const DosResult<std::uint16_t> information = dos_.device_information(file.handle);
  if (information.failed()) raise(ErrorCode::DeviceIOError);
  if ((information.value & device_info::kCharacterDevice) == 0) return;
  file.character_device = true;
  if (file.device == 0) file.capacity = 1;
  if (!raw) return;
  const auto raw_information = static_cast<std::uint16_t>((information.value | device_info::kRaw) & 0xFF);
  if (dos_.set_device_information(file.handle, raw_information).failed()) {
    raise(ErrorCode::DeviceIOError);
  }
}

TextFile& TextFiles::open_file(int channel) {
  if (channel < 1 || channel > kLastChannel || !channels_[static_cast<std::size_t>(channel)]) {
    raise(ErrorCode::BadFileNameOrNumber);
  }
  return *channels_[static_cast<std::size_t>(channel)];
}

ByteString TextFiles::read_line(int channel) {
  TextFile& file = open_file(channel);
  if (file.mode != FileMode::Reading) raise(ErrorCode::InputPastEndOfFile);
  int byte = take_byte(file);
  // CR LF from a device is one line end too; its LF is dropped when it comes,
  // since looking for it at the CR would wait for the next key.
  if (file.lf_may_follow && byte == kLf) byte = take_byte(file);
  file.lf_may_follow = false;
  if (byte == kEnd) raise(ErrorCode::InputPastEndOfFile);

  LineGatherer line;
  for (; byte != kEnd; byte = take_byte(file)) {
    if (byte == kCr) {
      if (file.device != 0) {
        file.lf_may_follow = true;
        break;
      }
      const int next = take_byte(file);
      if (next != kEnd && next != kLf) --file.position;
      break;
    }
    if (byte == kLf) break;
    if (byte == 0) {
      line.drop();
    } else {
      line.add(static_cast<unsigned char>(byte));
    }
  }
  return line.finish();
}

int TextFiles::take_byte(TextFile& file) {
  if (!file.data_remaining) return kEnd;
  if (file.position == file.count) {
    release_held_output_before(file);
    const std::span<unsigned char> into(file.buffer.data(), file.capacity);
    DosRead got = dos_.read(file.handle, into);
    // A stop on the way left the shell's screen: draw ours again, then wait on.
    while (got.interrupted) {
      before_waiting();
      got = dos_.read(file.handle, into);
    }
    if (got.failed()) raise(transfer_failure_code(file));
    if (got.count == 0) {
      file.data_remaining = false;
      return kEnd;
    }
    file.count = static_cast<std::uint16_t>(std::min<std::size_t>(got.count, file.capacity));
    file.position = 0;
  }
  const unsigned char byte = file.buffer[file.position++];
  if (byte == kEndOfFileMark && !is_character_device(file)) {
    --file.position;
    file.data_remaining = false;
    return kEnd;
  }
  return byte;
}

void TextFiles::write_line(int channel, const ByteString& text) {
  TextFile& file = open_file(channel);
  if (file.mode != FileMode::Writing) raise(ErrorCode::BadFileMode);
  if (!is_character_device(file)) {
    hold_line(file, text);
    return;
  }
  for (const char c : text.view()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == kEndOfFileMark) continue;
    write_byte(file, byte);
  }
  std::string_view line_end = "\r\n";
  if (file.device != 0) line_end = built_in_device(file.device).line_end;
  for (const char c : line_end) write_byte(file, static_cast<unsigned char>(c));
  write_out(file);
}

// Held for the close, so that the file gets its bytes in one write: no
// reader and no signal finds it holding a part of them.
void TextFiles::hold_line(TextFile& file, const ByteString& text) {
  const std::size_t size = text.size() + 2;
  if (file.held.size() + size > kMostHeldBytes) write_out_held(file);
  const std::size_t needed = file.held.size() + size;
  if (needed > file.held.capacity()) {
    try {
      file.held.reserve(std::max({needed, 2 * file.held.capacity(), std::size_t{kBufferSize}}));
    } catch (const std::bad_alloc&) {
      // The lines held are not the whole file: none of them may reach it.
      discard_written_file(file);
      throw;
    }
  }
  file.held.append(text.view());
  file.held.append("\r\n");
}

void TextFiles::write_byte(TextFile& file, unsigned char byte) {
  if (file.position == file.capacity) write_out(file);
  file.buffer[file.position++] = byte;
}

void TextFiles::write_out(TextFile& file) {
  if (!is_character_device(file)) {
    write_out_held(file);
    return;
  }
  const std::uint16_t waiting = file.position;
  file.position = 0;
  if (file.on_screen) {
    if (waiting == 0) return;
    const ByteString bytes(
        std::string_view(reinterpret_cast<const char*>(file.buffer.data()), waiting));
    if (file.device == kScreenDeviceCode) {
      screen_->write_to_screen(bytes);
    } else {
      screen_->write_to_console(bytes);
    }
    return;
  }
  if (waiting == 0) return;
  release_held_output_before(file);
  const DosResult<std::size_t> written =
      dos_.write(file.handle, std::span<const unsigned char>(file.buffer.data(), waiting));
  if (written.failed()) raise(transfer_failure_code(file));
  if (written.value < waiting) short_write(file);
}

// One write for everything held. A file that does not get it all is emptied,
// closed and its channel freed.
void TextFiles::write_out_held(TextFile& file) {
  if (file.held.empty()) return;
  release_held_output_before(file);
  const std::size_t asked = file.held.size();
  DosResult<std::size_t> written;
  try {
    written = dos_.write(file.handle, std::span<const unsigned char>(
                                          reinterpret_cast<const unsigned char*>(file.held.data()), asked));
    if (written.failed()) raise(transfer_failure_code(file));
  } catch (...) {
    discard_written_file(file);
    throw;
  }
  file.held.clear();
  if (written.value < asked) short_write(file);
}

// A device keeps what it was sent; a file is emptied. Either is closed and
// its channel freed.
void TextFiles::short_write(TextFile& file) {
  const bool device = is_character_device(file);
  const ErrorCode code = device ? ErrorCode::DeviceIOError : ErrorCode::DiskFull;
  if (device) {
    release_handle(file);
  } else {
    empty_after_failure(file);
  }
  free_channel(file);
  raise(code);
}

// A file that did not get all its bytes must keep none of them. It is
// emptied by name once our handle, and our lock with it, is let go: the
// handle may be gone already. Best effort, as the failure is what is raised.
void TextFiles::empty_after_failure(TextFile& file) noexcept {
  file.held.clear();
  release_handle(file);
  try {
    (void)dos_.empty_existing(DosName(file.full_name.view(), file.written_name));
  } catch (...) {
  }
}

// The file is gone afterwards.
void TextFiles::discard_written_file(TextFile& file) noexcept {
  empty_after_failure(file);
  free_channel(file);
}

// The file is gone afterwards, unless it was taken from its channel already.
void TextFiles::free_channel(const TextFile& file) {
  auto& slot = channels_[file.channel];
  if (slot.get() == &file) slot.reset();
}

void TextFiles::close_channel(int channel) {
  if (channel < 1 || channel > kLastChannel) return;
  std::unique_ptr<TextFile> file = std::move(channels_[static_cast<std::size_t>(channel)]);
  if (!file) return;
  ReleaseOnFailure release(*this, *file);
  if (file->mode == FileMode::Writing) write_out(*file);
  close_handle(*file);
}

void TextFiles::close_all_channels() {
  std::exception_ptr first_failure;
  for (int channel = 1; channel <= kLastChannel; ++channel) {
    try {
      close_channel(channel);
    } catch (const Failure&) {
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

void TextFiles::close_handle(TextFile& file) {
  if (!file.handle_open) return;
  // The system releases a handle even when its close fails.
  file.handle_open = false;
  // A written file whose close fails may hold a part of its bytes.
  const bool written = file.mode == FileMode::Writing && !is_character_device(file);
  DosResult<void> closed;
  try {
    closed = dos_.close(file.handle);
  } catch (...) {
    if (written) empty_after_failure(file);
    throw;
  }
  if (!closed.failed()) return;
  const ErrorCode code = !is_character_device(file) && closed.error == dos_error::kDiskFull
                             ? ErrorCode::DiskFull
                             : transfer_failure_code(file);
  if (written) empty_after_failure(file);
  raise(code);
}

void TextFiles::release_handle(TextFile& file) noexcept {
  if (!file.handle_open) return;
  file.handle_open = false;
  dos_.abandon(file.handle);
}

bool TextFiles::is_open(int channel) const {
  return channel >= 1 && channel <= kLastChannel && channels_[static_cast<std::size_t>(channel)] != nullptr;
}

bool TextFiles::sharing_or_lock_violation() {
  const std::optional<int> reason = extended_error_if_known(dos_);
  return reason == dos_error::kSharingViolation || reason == dos_error::kLockViolation;
}

ErrorCode TextFiles::access_denied_code() {
  return sharing_or_lock_violation() ? ErrorCode::PermissionDenied : ErrorCode::PathFileAccessError;
}

ErrorCode TextFiles::transfer_failure_code(const TextFile& file) {
  return is_character_device(file) ? ErrorCode::DeviceIOError : access_denied_code();
}

ErrorCode TextFiles::reading_open_code(int error) {
  if (error == dos_error::kPathNotFound) return ErrorCode::PathNotFound;
  if (error == dos_error::kAccessDenied) return access_denied_code();
  return ErrorCode::FileNotFound;
}

ErrorCode TextFiles::writing_open_code(int error) {
  if (error == dos_error::kPathNotFound) return ErrorCode::PathNotFound;
  if (error == dos_error::kAccessDenied) return access_denied_code();
  return ErrorCode::TooManyFiles;
}

ErrorCode TextFiles::creation_code(int error) {
  if (error == dos_error::kFileNotFound) return ErrorCode::FileNotFound;
  if (error != dos_error::kAccessDenied) return ErrorCode::TooManyFiles;
  const std::optional<int> reason = extended_error_if_known(dos_);
  if (!reason || *reason == dos_error::kNoDirectoryEntry) return ErrorCode::TooManyFiles;
  return ErrorCode::PathFileAccessError;
}

}  // namespace doorweft
