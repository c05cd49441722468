#include "platform/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_form.h"

namespace doorweft {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;
// The file-system type of /proc (PROC_SUPER_MAGIC).
constexpr long kProcFileSystem = 0x9fa0;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string lower_case(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// The DOS error for a directory or entry that could not be opened.
int walk_error(int host_errno) {
  if (host_errno == EMFILE || host_errno == ENFILE) return dos_error::kNoFreeHandle;
  if (host_errno == EACCES) return dos_error::kAccessDenied;
  return dos_error::kPathNotFound;
}

// An entry of a directory, held open as itself: a link is not followed, so
// that it can be checked first.
struct Entry {
  std::string name;
  HostDescriptor at;
};

// The entry spelled exactly so, or nothing when there is none. Sets error
// when the directory may not be searched or no descriptor is left.
std::optional<Entry> open_entry(int directory, std::string name, int& error) {
  const int fd = openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return Entry{std::move(name), HostDescriptor(fd)};
  if (errno != ENOENT) error = walk_error(errno);
  return std::nullopt;
}

// The host entry of a directory that a normalised component names. Sets
// error when the directory may not be searched, or cannot be listed for want
// of a descriptor.
std::optional<Entry> matching_entry(int directory, std::string_view component, int& error) {
  std::optional<Entry> exact = open_entry(directory, std::string(component), error);
  // A failure other than a missing entry: nothing in the directory can be reached.
  if (exact || error != 0) return exact;
  // Linux names are mostly lower case: trying that spelling first spares a
  // listing of the directory for nearly every component.
  std::optional<Entry> lower = open_entry(directory, lower_case(component), error);
  if (lower || error != 0) return lower;
  const int listing = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (dir == nullptr) {
    if (errno == EMFILE || errno == ENFILE) error = dos_error::kNoFreeHandle;
    if (listing >= 0) close(listing);
    // An unreadable directory can still be searched by exact name only.
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Components come normalised, so a spelling in another case has them as its DOS form too.
    if (dos_form(name) != component) continue;
    if (!best || name < *best) best = std::string(name);
  }
  closedir(dir);
  if (!best) return std::nullopt;
  return open_entry(directory, std::move(*best), error);
}

// Where others may plant links, only those of someone we trust are followed:
// ours, root's, or those of the directory's owner.
bool link_is_trusted(int directory, const struct stat& link) {
  struct stat st;
  if (fstat(directory, &st) != 0) return false;
  if ((st.st_mode & S_IWOTH) == 0) return true;
  return link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == st.st_uid;
}

bool on_proc_file_system(int directory) {
  struct statfs fs;
  return fstatfs(directory, &fs) == 0 && static_cast<long>(fs.f_type) == kProcFileSystem;
}

// One component still to walk: a DOS one is matched as DOS names are, one
// from a link's target is taken as the host spells it.
struct Step {
  std::string name;
  bool dos = false;
};

// The target of the link held open, as steps; empty when it cannot be read.
std::optional<std::deque<Step>> link_steps(int link, bool& absolute) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(link, "", target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
  const std::string_view text(target, static_cast<std::size_t>(length));
  absolute = text.front() == '/';
  std::deque<Step> steps;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) steps.push_back({std::string(text.substr(start, end - start))});
    start = end + 1;
  }
  // "/", or a target ending in a slash, names the directory itself.
  if (steps.empty() || text.back() == '/') steps.push_back({"."});
  return steps;
}

HostDescriptor open_root() { return HostDescriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

}  // namespace

HostDescriptor::~HostDescriptor() {
  if (fd_ >= 0) close(fd_);
}

HostDescriptor& HostDescriptor::operator=(HostDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int HostDescriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

ResolvedName resolve_host_name(std::string_view name) {
  if (name.size() < 3 || ascii_upper(name[0]) != 'C' || name[1] != ':' || !is_separator(name[2]) ||
      name.find('\0') != std::string_view::npos) {
    return {.error = dos_error::kPathNotFound};
  }
  std::deque<Step> steps;
  std::size_t start = 3;
  for (std::size_t i = 3; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      if (i > start) steps.push_back({std::string(name.substr(start, i - start)), true});
      start = i + 1;
    }
  }
  if (is_separator(name.back())) steps.push_back({"."});

  HostDescriptor directory = open_root();
  if (directory.get() < 0) return {.error = walk_error(errno)};
  int links = 0;
  while (!steps.empty()) {
    const Step step = std::move(steps.front());
    steps.pop_front();
    const bool last = steps.empty();
    int error = 0;
    std::optional<Entry> entry = step.dos ? matching_entry(directory.get(), step.name, error)
                                          : open_entry(directory.get(), step.name, error);
    if (error != 0) return {.error = error};
    if (!entry) {
      if (!last) return {.error = dos_error::kPathNotFound};
      return {.directory = std::move(directory), .entry = step.dos ? lower_case(step.name) : step.name};
    }
    HostDescriptor at = std::move(entry->at);
    struct stat st;
    if (fstat(at.get(), &st) != 0) return {.error = walk_error(errno)};
    if (S_ISLNK(st.st_mode)) {
      if (!link_is_trusted(directory.get(), st)) return {.error = dos_error::kAccessDenied};
      if (++links > kMaxLinks) return {.error = dos_error::kPathNotFound};
      if (on_proc_file_system(directory.get())) {
        if (last) {
          return {.directory = std::move(directory), .entry = entry->name, .exists = true, .follow_entry = true};
        }
        const int next = openat(directory.get(), entry->name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) return {.error = walk_error(errno)};
        directory = HostDescriptor(next);
        continue;
      }
      bool absolute = false;
      std::optional<std::deque<Step>> target = link_steps(at.get(), absolute);
      if (!target) return {.error = dos_error::kPathNotFound};
      if (absolute) {
        HostDescriptor root = open_root();
        if (root.get() < 0) return {.error = walk_error(errno)};
        directory = std::move(root);
      }
      steps.insert(steps.begin(), target->begin(), target->end());
      continue;
    }
    if (last) return {.directory = std::move(directory), .entry = entry->name, .exists = true, .status = st};
    if (!S_ISDIR(st.st_mode)) return {.error = dos_error::kPathNotFound};
    directory = std::move(at);
  }
  return {.error = dos_error::kPathNotFound};
}

std::string dos_directory_name(std::string_view host_path) {
  std::string text;
  std::size_t start = 0;
  while (start < host_path.size()) {
    std::size_t end = host_path.find('/', start);
    if (end == std::string_view::npos) end = host_path.size();
    if (end > start) {
      if (!text.empty()) text.push_back('\\');
      text.append(dos_form(host_path.substr(start, end - start)));
    }
    start = end + 1;
  }
  return text;
}

}  // namespace doorweft
