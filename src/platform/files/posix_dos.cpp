#include "platform/files/posix_dos.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files/file_locks.h"
#include "platform/files/host_names.h"
#include "platform/process/descriptor_input.h"
#include "platform/process/descriptor_output.h"
#include "platform/process/interrupted_call.h"
#include "platform/process/own_lock_bytes.h"

namespace doorweft {
namespace {

constexpr int kDriveC = 3;
// The extended error of a critical error is its number plus this.
constexpr int kCriticalExtendedBase = 19;

int truncate_retrying(int fd, off_t length) {
  return call_again_while_interrupted([&] { return ftruncate(fd, length); });
}

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// What an existing entry is, its link followed: the walk's own look, or one
// made now for a link it left to the kernel.
std::optional<struct stat> status_at_end(const ResolvedName& resolved) {
  if (resolved.status) return resolved.status;
  struct stat followed;
  if (fstatat(resolved.directory, resolved.entry.c_str(), &followed, 0) != 0) return std::nullopt;
  return followed;
}

// Non-blocking, so that a device or a pipe without a partner cannot hang the
// open; a link in the entry's place is not followed unless the walk left it
// to the kernel.
int open_entry(const ResolvedName& resolved, int flags) {
  const int no_follow = resolved.follow_entry ? 0 : O_NOFOLLOW;
  return ::openat(resolved.directory, resolved.entry.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | no_follow,
                  0666);
}

bool on_disk_entry(const ResolvedName& resolved) {
  struct stat st;
  const int flags = resolved.follow_entry ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fstatat(resolved.directory, resolved.entry.c_str(), &st, flags) != 0) return true;
  return !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

PosixDos::PosixDos(ProcessState& state, const Timeouts& timeouts, PosixDevicePaths paths)
    : state_(state),
      timeouts_(timeouts),
      paths_(std::move(paths)),
      lock_wait_{timeouts.lock, [this] { before_waiting(); }} {}

void PosixDos::before_waiting() {
  if (wait_handler_ != nullptr) wait_handler_->before_waiting();
}

PosixDos::~PosixDos() {
  for (auto& [handle, open] : handles_) release(open);
}

int PosixDos::fail(int host_errno, HostCall call, bool on_disk) {
  return fail_with(dos_failure_for(host_errno, call, on_disk), on_disk);
}

int PosixDos::fail_with(const HostFailure& failure, bool on_disk) {
  if (failure.critical >= 0) {
    extended_ = kCriticalExtendedBase + failure.critical;
    if (handler_ != nullptr) handler_->on_critical_error({failure.critical, on_disk});
    return dos_error::kCriticalErrorFailed;
  }
  extended_ = failure.extended != 0 ? failure.extended : failure.error;
  return failure.error;
}

// Asked once per relative name; the program never changes its directory.
DosResult<std::string> PosixDos::current_directory(int drive) {
  if (drive != kDriveC) return {.error = fail_with({.error = dos_error::kInvalidDrive}, true)};
  if (!working_directory_) {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return {.error = fail_with({.error = dos_error::kInvalidDrive}, true)};
    working_directory_ = dos_directory_name(cwd);
    free(cwd);
  }
  return {.value = *working_directory_};
}

DosResult<DosHandle> PosixDos::adopt(int fd, bool own_description, struct stat* status) {
  fd = above_standard_descriptors(fd);
  struct stat st;
  if (fd < 0 || fd > 0xFFFF || fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return {.error = fail_with({.error = dos_error::kNoFreeHandle}, true)};
  }
  if (status != nullptr) *status = st;
  OpenHandle open;
  open.fd = fd;
  open.regular = S_ISREG(st.st_mode);
  open.on_disk = open.regular || S_ISDIR(st.st_mode);
  open.character_device = S_ISCHR(st.st_mode);
  open.fifo = S_ISFIFO(st.st_mode);
  open.identity = identity_of(st);
  open.own_description = own_description;
  // A person at a terminal may take their time; a program that stalls may not.
  open.input_timeout = !open.regular && !(open.character_device && isatty(fd));
  const auto handle = static_cast<DosHandle>(fd);
  handles_[handle] = open;
  return {.value = handle};
}

DosResult<DosHandle> PosixDos::open_path(const ResolvedName& resolved, int flags, HostCall call,
                                         struct stat* created) {
  const int fd = open_entry(resolved, flags);
  if (fd < 0) {
    const int host_errno = errno;
    // A link that took the entry's place after the walk was never checked.
    if (host_errno == ELOOP && !resolved.follow_entry) {
      return {.error = fail_with({.error = dos_error::kAccessDenied}, true)};
    }
    return {.error = fail(host_errno, call, on_disk_entry(resolved))};
  }
  struct stat st;
  const DosResult<DosHandle> adopted = adopt(fd, true, &st);
  if (adopted.failed()) return adopted;
  if (created != nullptr) *created = st;
  if (resolved.follow_entry) return adopted;
  // What was opened must be what the walk checked: an entry swapped in since,
  // or one planted where none was, is refused.
  const bool checked = resolved.status ? identity_of(st) == identity_of(*resolved.status)
                                       : entry_is_trusted(resolved.directory_status, st);
  if (checked) return adopted;
  abandon(adopted.value);
  return {.error = fail_with({.error = dos_error::kAccessDenied}, true)};
}

// Until it is closed a file open for writing holds its old bytes or a part of
// the new ones: a signal that ends the run must leave neither.
DosResult<DosHandle> PosixDos::truncate_on_signal(DosResult<DosHandle> opened) {
  if (opened.failed()) return opened;
  OpenHandle& open = handles_[opened.value];
  if (!open.regular) return opened;
  open.truncate_on_signal = state_.files_to_truncate().add(open.fd);
  if (open.truncate_on_signal) return opened;
  abandon(opened.value);
  return {.error = fail_with({.error = dos_error::kNoFreeHandle}, true)};
}

DosResult<DosHandle> PosixDos::open(const DosName& name, DosAccess access) {
  const ResolvedName resolved = host_names_.resolve(name.written);
  if (resolved.error != 0) return {.error = fail_with({.error = resolved.error}, true)};
  if (!resolved.exists) return {.error = fail_with({.error = dos_error::kFileNotFound}, true)};
  const bool writing = access == DosAccess::WriteOnly;
  const DosResult<DosHandle> opened = open_path(resolved, writing ? O_WRONLY : O_RDONLY, HostCall::Open);
  if (opened.failed()) return opened;
  OpenHandle& open = handles_[opened.value];
  int refusal = 0;
  int extended = 0;
  if (open.on_disk && !open.regular) {
    refusal = dos_error::kAccessDenied;  // a directory
  } else if (open.regular) {
    extended = lock_conflict(open.fd, writing, lock_wait_);
    if (extended != 0) refusal = dos_error::kAccessDenied;
  }
  if (refusal == 0) return writing ? truncate_on_signal(opened) : opened;
  abandon(opened.value);
  return {.error = fail_with({.error = refusal, .extended = extended}, true)};
}

DosResult<DosHandle> PosixDos::create(const DosName& name) {
  const ResolvedName resolved = host_names_.resolve(name.written);
  if (resolved.error != 0) return {.error = fail_with({.error = resolved.error}, true)};
  // Not even made where anyone may put another file in its place.
  if (!resolved.exists && !entries_may_be_trusted(resolved.directory_status)) {
    return {.error = fail_with({.error = dos_error::kAccessDenied}, true)};
  }
  struct stat made {};
  const DosResult<DosHandle> created =
      truncate_on_signal(open_path(resolved, O_WRONLY | O_CREAT, HostCall::Create, &made));
  if (!created.failed() && !resolved.exists) host_names_.entry_made(resolved);
  // A file already empty (as one just made is) has nothing to lose.
  if (created.failed() || !handles_[created.value].regular || made.st_size == 0) return created;
  // Emptied under its write lock, as every write to it is made.
  const DosResult<std::size_t> emptied = write_file(handles_[created.value], {});
  if (!emptied.failed()) return created;
  abandon(created.value);
  return {.error = emptied.error};
}

PosixDos::OpenHandle* PosixDos::find(DosHandle handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

// Gives close(2)'s errno, or 0. Linux releases the descriptor even when
// close fails; EINTR is no failure.
int PosixDos::release(OpenHandle& open) noexcept {
  leave_raw(open);
  if (open.truncate_on_signal) state_.files_to_truncate().remove(open.fd);
  const int closed = open.fd >= 0 ? ::close(open.fd) : 0;
  open.fd = -1;
  return closed != 0 && errno != EINTR ? errno : 0;
}

DosResult<void> PosixDos::close(DosHandle handle) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  const bool on_disk = open->on_disk;
  const int host_errno = release(*open);
  handles_.erase(handle);
  if (host_errno != 0) return {.error = fail(host_errno, HostCall::Close, on_disk)};
  return {};
}

void PosixDos::abandon(DosHandle handle) noexcept {
  OpenHandle* open = find(handle);
  if (open == nullptr) return;
  release(*open);
  handles_.erase(handle);
}

DosRead PosixDos::read(DosHandle handle, std::span<unsigned char> into) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  // Each call gets the whole timeout: the one before moved a byte. A
  // description shared with others stays blocking: it is read only once a
  // byte is there. A FIFO without a writer yet reads as ended, so before its
  // first byte it is waited for until a writer has written or come and gone.
  std::optional<WaitClock::time_point> deadline;
  if (open->input_timeout) deadline = WaitClock::now() + timeouts_.input;
  const bool wait_first = open->input_timeout && (!open->own_description || (open->fifo && open->at_start));
  const InputRead got = read_input(open->fd, into.data(), into.size(), deadline, wait_first);
  if (got.count > 0) open->at_start = false;
  if (got.timed_out) return {.error = fail_with({.critical = critical_error::kNotReady}, false)};
  if (got.host_errno != 0) return {.error = fail(got.host_errno, HostCall::Read, open->on_disk)};
  return {.count = got.count, .interrupted = got.interrupted};
}

DosResult<std::size_t> PosixDos::write(DosHandle handle, std::span<const unsigned char> bytes) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  if (open->regular) return write_file(*open, bytes);
  if (bytes.empty()) return {.value = 0};
  const DeviceWrite written = write_to_device(open->fd, bytes, timeouts_.output);
  if (written.failure) return {.error = fail_with(*written.failure, false)};
  return {.value = written.written};
}

DosResult<std::size_t> PosixDos::write_file(OpenHandle& open, std::span<const unsigned char> bytes) {
  // Runs of ours that write this file at the same time write it one after
  // another, each from its first write to its close.
  if (!open.write_lock) {
    const int extended = take_write_lock(open.fd, lock_wait_);
    if (extended != 0) {
      return {.error = fail_with({.error = dos_error::kAccessDenied, .extended = extended}, true)};
    }
    open.write_lock = true;
  }
  if (bytes.empty()) {
    // A file empty under our write lock has nothing to cut: cutting it still
    // costs the file system a transaction. Nothing has moved the position
    // since the open.
    struct stat st;
    if (open.at_start && fstat(open.fd, &st) == 0 && st.st_size == 0) return {.value = 0};
    const off_t here = open.at_start ? 0 : lseek(open.fd, 0, SEEK_CUR);
    if (here < 0 || truncate_retrying(open.fd, here) != 0) {
      const int host_errno = errno;
      return {.error = fail(host_errno, HostCall::Write, true)};
    }
    return {.value = 0};
  }
  // Another program may have locked the file since the open: nothing is
  // written under its lock.
  if (const int extended = foreign_record_lock(open.fd, true); extended != 0) {
    return {.error = fail_with({.error = dos_error::kAccessDenied, .extended = extended}, true)};
  }
  std::size_t done = 0;
  // A regular file never waits: the deadline is not met.
  OutputDeadline deadline = OutputDeadline::after_each_byte(timeouts_.output);
  const OutputResult written =
      write_output(open.fd, bytes.data(), bytes.size(), done, deadline, OutputPieces::AsTaken);
  if (done > 0) open.at_start = false;
  // A full medium or the file-size limit: the count says how far it got.
  const int host_errno = written.host_errno;
  if (written.end == OutputEnd::Refused && host_errno != 0 && host_errno != ENOSPC && host_errno != EFBIG &&
      host_errno != EDQUOT) {
    return {.error = fail(host_errno, HostCall::Write, true)};
  }
  return {.value = done};
}

DosResult<std::uint16_t> PosixDos::device_information(DosHandle handle) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  if (!open->character_device) return {.value = 2};  // a file on drive C:
  std::uint16_t information = device_info::kCharacterDevice;
  if (isatty(open->fd)) information |= device_info::kConsoleInput | device_info::kConsoleOutput;
  return {.value = information};
}

DosResult<void> PosixDos::set_device_information(DosHandle handle, std::uint16_t information) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  // Raw is only ever asked for; a handle leaves it at its close.
  if (!isatty(open->fd) || (information & device_info::kRaw) == 0 || open->raw) return {};
  const std::optional<dev_t> terminal = terminal_modes_.make_raw(open->fd);
  if (!terminal) return {.error = fail_with({.error = dos_error::kAccessDenied}, false)};
  open->raw = true;
  open->terminal = *terminal;
  return {};
}

void PosixDos::leave_raw(OpenHandle& open) noexcept {
  if (!open.raw) return;
  open.raw = false;
  terminal_modes_.leave_raw(open.fd, open.terminal);
}

DosResult<DosHandle> PosixDos::open_device(HostDevice device, DosAccess access) {
  const OpenedDevice opened = open_host_device(paths_, device, access);
  if (opened.fd < 0) return {.error = fail_with(opened.failure, false)};
  return adopt(opened.fd, opened.own_description);
}

std::optional<FileIdentity> PosixDos::identify(const DosName& name) {
  const ResolvedName resolved = host_names_.resolve(name.written);
  if (resolved.error != 0 || !resolved.exists) return std::nullopt;
  const std::optional<struct stat> found = status_at_end(resolved);
  if (!found || !S_ISREG(found->st_mode)) return std::nullopt;
  return identity_of(*found);
}

std::optional<FileIdentity> PosixDos::identify(DosHandle handle) {
  // No file of ours takes a standard descriptor (see adopt).
  if (handle == kStandardOutputHandle) {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return identity_of(st);
  }
  OpenHandle* open = find(handle);
  if (open == nullptr || !open->regular) return std::nullopt;
  return open->identity;
}

DosResult<void> PosixDos::empty_existing(const DosName& name) {
  const ResolvedName resolved = host_names_.resolve(name.written);
  if (resolved.error != 0) return {.error = resolved.error};
  if (!resolved.exists) return {.error = dos_error::kFileNotFound};
  const std::optional<struct stat> found = status_at_end(resolved);
  if (!found) return {.error = dos_error::kFileNotFound};
  // A device or a pipe is never opened here: opening one may wait or act.
  if (!S_ISREG(found->st_mode)) return {.error = dos_error::kAccessDenied};
  const HostDescriptor file(open_entry(resolved, O_WRONLY));
  struct stat st;
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || identity_of(st) != identity_of(*found)) {
    return {.error = dos_error::kAccessDenied};
  }
  // As at every open: an entry the walk did not see is checked here.
  if (!resolved.status && !resolved.follow_entry && !entry_is_trusted(resolved.directory_status, st)) {
    return {.error = dos_error::kAccessDenied};
  }
  if (st.st_size == 0) return {};
  // Not while another run of ours reads or writes it: that run leaves a
  // whole file. Another program's lock does not keep it: what it holds is
  // the previous caller, who must go.
  if (!take_write_lock_now(file.get())) return {.error = dos_error::kAccessDenied};
  if (truncate_retrying(file.get(), 0) != 0) return {.error = dos_error::kGeneralFailure};
  return {};
}

}  // namespace doorweft
