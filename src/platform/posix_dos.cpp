#include "platform/posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal_settings.h"
#include "platform/ascii.h"
#include "platform/dos_form.h"
#include "platform/held_output.h"
#include "platform/signals.h"

namespace doorweft {
namespace {

constexpr int kDriveC = 3;
// The extended error of a critical error is its number plus this.
constexpr int kCriticalExtendedBase = 19;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

std::string join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// The host entry of a directory that a normalised component names. Sets
// error when the directory may not be searched, or cannot be listed for want
// of a descriptor.
std::optional<std::string> matching_entry(const std::string& directory, std::string_view component,
                                          int& error) {
  struct stat st;
  if (lstat(join(directory, component).c_str(), &st) == 0) return std::string(component);
  // Not a missing entry: nothing in the directory can be reached.
  if (errno == EACCES) {
    error = dos_error::kAccessDenied;
    return std::nullopt;
  }
  // Linux names are mostly lower case: trying that spelling first spares a
  // listing of the directory for nearly every component.
  std::string lower_case(component);
  for (char& c : lower_case) c = ascii_lower(c);
  if (lstat(join(directory, lower_case).c_str(), &st) == 0) return lower_case;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    if (errno == EMFILE || errno == ENFILE) error = dos_error::kNoFreeHandle;
    // An unreadable directory can still be searched by exact name only.
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!same_ignoring_case(name, component) && dos_form(name) != component) continue;
    if (!best || name < *best) best = std::string(name);
  }
  closedir(dir);
  return best;
}

struct Resolved {
  int error = 0;
  std::string path{};  // for a missing last component: how it would be created
  bool exists = false;
};

Resolved resolve(std::string_view name) {
  if (name.size() < 3 || ascii_upper(name[0]) != 'C' || name[1] != ':' || !is_separator(name[2]) ||
      name.find('\0') != std::string_view::npos) {
    return {.error = dos_error::kPathNotFound};
  }
  std::vector<std::string_view> components;
  std::size_t start = 3;
  for (std::size_t i = 3; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      if (i > start) components.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  const bool names_a_directory = is_separator(name.back());
  std::string path = "/";
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size() && !names_a_directory;
    int error = 0;
    const std::optional<std::string> entry = matching_entry(path, components[i], error);
    if (error != 0) return {.error = error};
    if (!entry) {
      if (!last) return {.error = dos_error::kPathNotFound};
      std::string created(components[i]);
      for (char& c : created) c = ascii_lower(c);
      return {.path = join(path, created)};
    }
    path = join(path, *entry);
    struct stat st;
    if (!last && (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
      return {.error = dos_error::kPathNotFound};
    }
  }
  return {.path = path, .exists = true};
}

// The extended error of a lock another holder has on the file, or 0.
int lock_conflict(int fd, bool writing) {
  if (flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return dos_error::kSharingViolation;
  } else {
    flock(fd, LOCK_UN);
  }
  struct flock lock {};
  lock.l_type = writing ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) return dos_error::kLockViolation;
  return 0;
}

bool on_disk_path(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  return !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A device whose reader has gone must give EPIPE, not end the program.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeld() {
    if (!was_pending_) {
      const timespec no_wait{};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) == SIGPIPE) {
      }
    }
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool was_pending_ = false;
};

termios raw_settings(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

}  // namespace

HostFailure dos_failure_for(int host_errno, HostCall call, bool on_disk) {
  const bool opening = call == HostCall::Open || call == HostCall::Create;
  switch (host_errno) {
    case ENOENT:
      if (call == HostCall::Open) return {.error = dos_error::kFileNotFound};
      if (call == HostCall::Create) return {.error = dos_error::kPathNotFound};
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return {.error = dos_error::kPathNotFound};
    case EMFILE:
    case ENFILE:
      return {.error = dos_error::kNoFreeHandle};
    case EACCES:
    case EPERM:
    case EISDIR:
      return {.error = dos_error::kAccessDenied};
    case ETXTBSY:
    case EBUSY:
      return {.error = dos_error::kAccessDenied, .extended = dos_error::kSharingViolation};
    case EAGAIN:
      if (opening) return {.error = dos_error::kAccessDenied, .extended = dos_error::kLockViolation};
      break;
    case ENOSPC:
    case EDQUOT:
      if (!on_disk) return {.critical = critical_error::kOutOfPaper};
      if (call == HostCall::Create) {
        return {.error = dos_error::kAccessDenied, .extended = dos_error::kNoDirectoryEntry};
      }
      break;
    case EBADF:
      return {.error = dos_error::kInvalidHandle};
    case EROFS:
      return {.critical = critical_error::kWriteProtected};
    case ENXIO:
    case ENODEV:
      return {.critical = critical_error::kUnknownUnit};
    case ENOMEDIUM:
      return {.critical = critical_error::kNotReady};
    case EMEDIUMTYPE:
      return {.critical = critical_error::kUnknownMedia};
    case EPIPE:
      return {.critical = critical_error::kWriteFault};
    case EIO:
      if (call == HostCall::Read) return {.critical = critical_error::kReadFault};
      if (call == HostCall::Write) return {.critical = critical_error::kWriteFault};
      return {.critical = critical_error::kGeneralFailure};
    default:
      break;
  }
  return {.error = dos_error::kGeneralFailure};
}

PosixDos::PosixDos() = default;
PosixDos::PosixDos(PosixDevicePaths paths) : paths_(std::move(paths)) {}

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

DosResult<std::string> PosixDos::current_directory(int drive) {
  char* cwd = drive == kDriveC ? getcwd(nullptr, 0) : nullptr;
  if (cwd == nullptr) return {.error = fail_with({.error = dos_error::kInvalidDrive}, true)};
  std::string text;
  const std::string_view host(cwd);
  std::size_t start = 0;
  while (start < host.size()) {
    std::size_t end = host.find('/', start);
    if (end == std::string_view::npos) end = host.size();
    if (end > start) {
      if (!text.empty()) text.push_back('\\');
      text.append(dos_form(host.substr(start, end - start)));
    }
    start = end + 1;
  }
  free(cwd);
  return {.value = text};
}

DosResult<DosHandle> PosixDos::adopt(int fd, bool own_description) {
  // A file must not take a standard descriptor left free at start: the
  // console's output to that descriptor would land in the file.
  if (fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
  }
  struct stat st;
  if (fd < 0 || fd > 0xFFFF || fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    return {.error = fail_with({.error = dos_error::kNoFreeHandle}, true)};
  }
  OpenHandle open;
  open.fd = fd;
  open.regular = S_ISREG(st.st_mode);
  open.on_disk = open.regular || S_ISDIR(st.st_mode);
  open.own_description = own_description;
  const auto handle = static_cast<DosHandle>(fd);
  handles_[handle] = open;
  return {.value = handle};
}

DosResult<DosHandle> PosixDos::open_path(const std::string& path, int flags, HostCall call) {
  // Non-blocking, so that a device or a pipe without a partner cannot hang the open.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int host_errno = errno;
    return {.error = fail(host_errno, call, on_disk_path(path))};
  }
  return adopt(fd, true);
}

DosResult<DosHandle> PosixDos::open(std::string_view name, DosAccess access) {
  const Resolved resolved = resolve(name);
  if (resolved.error != 0) return {.error = fail_with({.error = resolved.error}, true)};
  if (!resolved.exists) return {.error = fail_with({.error = dos_error::kFileNotFound}, true)};
  const bool writing = access == DosAccess::WriteOnly;
  const DosResult<DosHandle> opened = open_path(resolved.path, writing ? O_WRONLY : O_RDONLY, HostCall::Open);
  if (opened.failed()) return opened;
  OpenHandle& open = handles_[opened.value];
  int refusal = 0;
  int extended = 0;
  if (open.on_disk && !open.regular) {
    refusal = dos_error::kAccessDenied;  // a directory
  } else if (open.regular) {
    extended = lock_conflict(open.fd, writing);
    if (extended != 0) refusal = dos_error::kAccessDenied;
  }
  if (refusal == 0) return opened;
  release(open);
  handles_.erase(opened.value);
  return {.error = fail_with({.error = refusal, .extended = extended}, true)};
}

DosResult<DosHandle> PosixDos::create(std::string_view name) {
  const Resolved resolved = resolve(name);
  if (resolved.error != 0) return {.error = fail_with({.error = resolved.error}, true)};
  return open_path(resolved.path, O_WRONLY | O_CREAT | O_TRUNC, HostCall::Create);
}

PosixDos::OpenHandle* PosixDos::find(DosHandle handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

void PosixDos::release(OpenHandle& open) noexcept {
  leave_raw(open);
  if (open.fd >= 0) ::close(open.fd);
  open.fd = -1;
}

DosResult<Done> PosixDos::close(DosHandle handle) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  const bool on_disk = open->on_disk;
  leave_raw(*open);
  const int fd = open->fd;
  handles_.erase(handle);
  // Linux releases the descriptor even when close fails; EINTR is no failure.
  if (::close(fd) != 0 && errno != EINTR) {
    const int host_errno = errno;
    return {.error = fail(host_errno, HostCall::Close, on_disk)};
  }
  return {};
}

void PosixDos::abandon(DosHandle handle) noexcept {
  OpenHandle* open = find(handle);
  if (open == nullptr) return;
  release(*open);
  handles_.erase(handle);
}

DosResult<std::size_t> PosixDos::read(DosHandle handle, std::span<unsigned char> into) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  // A device may wait for the caller, who must see the screen first.
  if (!open->regular) release_standard_output();
  for (;;) {
    catch_up_after_stop();
    const ssize_t n = ::read(open->fd, into.data(), into.size());
    if (n >= 0) return {.value = static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      pollfd wait{open->fd, POLLIN, 0};
      ::poll(&wait, 1, -1);
      continue;
    }
    const int host_errno = errno;
    return {.error = fail(host_errno, HostCall::Read, open->on_disk)};
  }
}

DosResult<std::size_t> PosixDos::write(DosHandle handle, std::span<const unsigned char> bytes) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  if (open->regular) return write_file(*open, bytes);
  if (bytes.empty()) return {.value = 0};
  return write_device(*open, bytes);
}

DosResult<std::size_t> PosixDos::write_file(OpenHandle& open, std::span<const unsigned char> bytes) {
  if (bytes.empty()) {
    const off_t here = lseek(open.fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(open.fd, here) != 0) {
      const int host_errno = errno;
      return {.error = fail(host_errno, HostCall::Write, true)};
    }
    return {.value = 0};
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(open.fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full medium or the file-size limit: the count says how far it got.
    if (n == 0 || errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;
    const int host_errno = errno;
    return {.error = fail(host_errno, HostCall::Write, true)};
  }
  return {.value = done};
}

// Waits for the device at most output_timeout between two bytes accepted.
DosResult<std::size_t> PosixDos::write_device(OpenHandle& open, std::span<const unsigned char> bytes) {
  using Clock = std::chrono::steady_clock;
  const SigpipeHeld held;
  // The device may be standard output itself: what is held goes first.
  release_standard_output();
  std::size_t done = 0;
  Clock::time_point deadline = Clock::now() + paths_.output_timeout;
  while (done < bytes.size()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd wait{open.fd, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      return {.error = fail_with({.critical = critical_error::kNotReady}, false)};
    }
    // A descriptor shared with others stays blocking: one byte after a
    // ready poll cannot block.
    const std::size_t chunk = open.own_description ? bytes.size() - done : 1;
    const ssize_t n = ::write(open.fd, bytes.data() + done, chunk);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = Clock::now() + paths_.output_timeout;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n == 0) break;
    const int host_errno = errno;
    return {.error = fail(host_errno, HostCall::Write, false)};
  }
  return {.value = done};
}

DosResult<std::uint16_t> PosixDos::device_information(DosHandle handle) {
  OpenHandle* open = find(handle);
  struct stat st;
  if (open == nullptr || fstat(open->fd, &st) != 0) {
    return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  }
  if (!S_ISCHR(st.st_mode)) return {.value = 2};  // a file on drive C:
  std::uint16_t information = device_info::kCharacterDevice;
  if (isatty(open->fd)) information |= device_info::kConsoleInput | device_info::kConsoleOutput;
  return {.value = information};
}

DosResult<Done> PosixDos::set_device_information(DosHandle handle, std::uint16_t information) {
  OpenHandle* open = find(handle);
  if (open == nullptr) return {.error = fail_with({.error = dos_error::kInvalidHandle}, true)};
  if (!isatty(open->fd)) return {};
  const bool raw = (information & device_info::kRaw) != 0;
  if (raw && !open->raw && !make_raw(*open)) {
    return {.error = fail_with({.error = dos_error::kAccessDenied}, false)};
  }
  if (!raw) leave_raw(*open);
  return {};
}

// The terminal gets its settings back with its last raw handle; until then
// the others still read it raw.
void PosixDos::leave_raw(OpenHandle& open) noexcept {
  if (!open.raw) return;
  open.raw = false;
  // Also forgets the descriptor, which may be closed and reused.
  restore_terminal_settings(open.fd);
  const auto it = terminals_.find(open.terminal);
  if (it == terminals_.end()) return;
  if (--it->second.users == 0) {
    terminals_.erase(it);
    return;
  }
  const termios raw = raw_settings(it->second.original);
  tcsetattr(open.fd, TCSANOW, &raw);
}

// Two handles on one terminal share the settings it had before the first.
bool PosixDos::make_raw(OpenHandle& open) {
  struct stat st;
  if (fstat(open.fd, &st) != 0) return false;
  termios original{};
  const auto known = terminals_.find(st.st_rdev);
  if (known != terminals_.end()) {
    original = known->second.original;
  } else if (tcgetattr(open.fd, &original) != 0) {
    return false;
  }
  if (!remember_terminal_settings(open.fd, original)) return false;
  const termios raw = raw_settings(original);
  if (tcsetattr(open.fd, TCSANOW, &raw) != 0) {
    restore_terminal_settings(open.fd);
    return false;
  }
  Terminal& terminal = terminals_[st.st_rdev];
  terminal.original = original;
  ++terminal.users;
  open.raw = true;
  open.terminal = st.st_rdev;
  return true;
}

DosResult<DosHandle> PosixDos::open_device_path(const std::string& path, DosAccess access) {
  const int flags = access == DosAccess::ReadOnly ? O_RDONLY : O_WRONLY;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) return adopt(fd, true);
  const int host_errno = errno;
  if (host_errno == ENOENT || host_errno == ENOTDIR || host_errno == EIO) {
    return {.error = fail_with({.critical = critical_error::kUnknownUnit}, false)};
  }
  return {.error = fail(host_errno, HostCall::Open, false)};
}

DosResult<DosHandle> PosixDos::open_device(HostDevice device, DosAccess access) {
  const auto duplicate = [this](int fd) -> DosResult<DosHandle> {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0) return adopt(copy, false);
    const int host_errno = errno;
    // A standard descriptor that is not open is a device that is not there.
    if (host_errno == EBADF) return {.error = fail_with({.critical = critical_error::kUnknownUnit}, false)};
    return {.error = fail(host_errno, HostCall::Open, false)};
  };
  switch (device) {
    case HostDevice::Keyboard: {
      const int fd = ::open(paths_.keyboard.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd >= 0) return adopt(fd, true);
      return duplicate(paths_.keyboard_fallback_fd);
    }
    case HostDevice::Console: return duplicate(paths_.console_fd);
    case HostDevice::Serial1: return open_device_path(paths_.serial[0], access);
    case HostDevice::Serial2: return open_device_path(paths_.serial[1], access);
    case HostDevice::Printer1: return open_device_path(paths_.printer[0], access);
    case HostDevice::Printer2: return open_device_path(paths_.printer[1], access);
    case HostDevice::Printer3: return open_device_path(paths_.printer[2], access);
  }
  return {.error = fail_with({.critical = critical_error::kUnknownUnit}, false)};
}

std::optional<FileIdentity> PosixDos::identify(std::string_view name) {
  const Resolved resolved = resolve(name);
  struct stat st;
  if (resolved.error != 0 || !resolved.exists || stat(resolved.path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> PosixDos::identify(DosHandle handle) {
  OpenHandle* open = find(handle);
  struct stat st;
  if (open == nullptr || fstat(open->fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace doorweft
