#include "platform/files/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

#include "strings/ascii.h"
#include "platform/files/dos.h"
#include "platform/files/dos_form.h"

namespace doorweft {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;
// The file-system type of /proc (PROC_SUPER_MAGIC).
constexpr long kProcFileSystem = 0x9fa0;

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

std::string lower_case(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// The DOS form with each letter in the case it was written in: the name a
// file is created under.
std::string created_name(std::string_view written) {
  std::string name(written);
  if (written.size() > dos_name_part_length && written.find('.') == std::string_view::npos) {
    name.insert(dos_name_part_length, 1, '.');
  }
  return name;
}

// The DOS error for a directory or entry that could not be opened.
int walk_error(int host_errno) {
  if (host_errno == EMFILE || host_errno == ENFILE) return dos_error::kNoFreeHandle;
  if (host_errno == EACCES) return dos_error::kAccessDenied;
  return dos_error::kPathNotFound;
}

// Whether a listed name, spelled another way, is a better match for the DOS
// form than the best so far: the first such name in byte order wins.
bool better_match(std::string_view name, std::string_view form, const std::optional<std::string>& best) {
  return !is_dot_entry(name) && dos_form(name) == form && (!best || name < *best);
}

// Through its group-write or other-write bit, or an ACL, whose mask the group
// bits show.
bool others_may_write(const struct stat& directory) { return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// One component still to walk: one the user wrote is matched as DOS names
// are; one from a link's target, and "." and "..", as the host spells it.
struct Step {
  std::string name;
  bool written = false;
};

// An entry found in a directory: its host name and what it is. `at` holds it
// open as itself when the walk goes on through it (a link is not followed).
struct Entry {
  std::string name;
  struct stat status {};
  HostDescriptor at;
};

// The entry spelled exactly so, or nothing when there is none. A last one is
// only looked at; one on the way is opened, to be walked through or read as
// a link. Sets error when the directory may not be searched or no
// descriptor is left.
std::optional<Entry> find_exactly(int directory, std::string name, bool last, int& error) {
  Entry entry{std::move(name), {}, HostDescriptor()};
  if (last) {
    if (fstatat(directory, entry.name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) == 0) return entry;
  } else {
    const int fd = openat(directory, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      entry.at = HostDescriptor(fd);
      if (fstat(fd, &entry.status) == 0) return entry;
    }
  }
  if (errno != ENOENT) error = walk_error(errno);
  return std::nullopt;
}

// The entry opened as itself (O_PATH and `flags`) and its status; no
// descriptor, and error set, when either fails.
HostDescriptor open_with_status(int directory, const char* name, int flags, struct stat& status, int& error) {
  HostDescriptor entry(openat(directory, name, O_PATH | O_CLOEXEC | flags));
  if (entry.get() >= 0 && fstat(entry.get(), &status) == 0) return entry;
  error = walk_error(errno);
  return HostDescriptor();
}

// A link kept open as itself, so that its target is read from the entry
// that was checked.
bool hold_link(int directory, Entry& link, int& error) {
  if (link.at.get() >= 0) return true;
  struct stat st;
  link.at = open_with_status(directory, link.name.c_str(), O_NOFOLLOW, st, error);
  if (error != 0) return false;
  // Another entry took its place since it was looked at.
  if (!same_file(st, link.status)) error = dos_error::kAccessDenied;
  return error == 0;
}

bool on_proc_file_system(int directory) {
  struct statfs fs;
  return fstatfs(directory, &fs) == 0 && static_cast<long>(fs.f_type) == kProcFileSystem;
}

// The components of a path as steps. Those the user wrote are matched as DOS
// names are, but for "." and ".."; a link's target is taken as the host
// spells it. A path that is empty or ends in a separator names a directory
// itself, its last step ".".
std::deque<Step> path_steps(std::string_view path, bool (*separator)(char), bool written) {
  std::deque<Step> steps;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || separator(path[i])) {
      if (i > start) {
        const std::string_view name = path.substr(start, i - start);
        steps.push_back({std::string(name), written && !is_dot_entry(name)});
      }
      start = i + 1;
    }
  }
  if (path.empty() || separator(path.back())) steps.push_back({"."});
  return steps;
}

bool is_slash(char c) { return c == '/'; }

// The target of the link kept open, as steps; empty when it cannot be read.
std::optional<std::deque<Step>> link_steps(int link, bool& absolute) {
  char target[PATH_MAX];
  const ssize_t length = readlinkat(link, "", target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
  const std::string_view text(target, static_cast<std::size_t>(length));
  absolute = text.front() == '/';
  return path_steps(text, is_slash, /*written=*/false);
}

// Held for the rest of the run.
HostDescriptor open_working_directory() {
  return HostDescriptor(above_standard_descriptors(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
}

}  // namespace

int above_standard_descriptors(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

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

bool entries_may_be_trusted(const struct stat& directory) {
  return (directory.st_mode & S_IWOTH) == 0 || (directory.st_mode & S_ISVTX) != 0;
}

bool entry_is_trusted(const struct stat& directory, const struct stat& entry) {
  if (!others_may_write(directory)) return true;
  if (!entries_may_be_trusted(directory)) return false;
  // A second name carries its file's owner in from wherever the first is.
  if (!S_ISDIR(entry.st_mode) && entry.st_nlink > 1) return false;
  return entry.st_uid == geteuid() || entry.st_uid == 0 || entry.st_uid == directory.st_uid;
}

DirectoryListings::Listing* DirectoryListings::kept_listing(const struct stat& status) {
  for (Listing& listing : listings_) {
    if (listing.device == static_cast<std::uint64_t>(status.st_dev) &&
        listing.inode == static_cast<std::uint64_t>(status.st_ino)) {
      return &listing;
    }
  }
  return nullptr;
}

std::optional<std::string> DirectoryListings::match(int directory, const struct stat& status,
                                                    std::string_view form, int& error) {
  const auto best_of = [form](std::string_view names) {
    std::optional<std::string> best;
    for (std::size_t at = 0; at < names.size();) {
      const std::size_t end = names.find('\0', at);
      const std::string_view name = names.substr(at, end - at);
      at = end + 1;
      if (better_match(name, form, best)) best = std::string(name);
    }
    return best;
  };
  if (const Listing* listing = kept_listing(status)) return best_of(listing->names);
  const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) error = dos_error::kNoFreeHandle;
    // An unreadable directory can still be searched by exact name only.
    return std::nullopt;
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(fd), closedir);
  if (!listing) {
    close(fd);
    return std::nullopt;
  }
  std::string names;
  std::optional<std::string> best;
  bool keep = true;
  while (const struct dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (is_dot_entry(name)) continue;
    keep = keep && kept_ + names.size() + name.size() + 1 <= kBudget;
    if (keep) names.append(name).push_back('\0');
    if (better_match(name, form, best)) best = std::string(name);
  }
  if (keep) {
    kept_ += names.size();
    listings_.push_back(
        {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), std::move(names)});
  }
  return best;
}

void DirectoryListings::add(const struct stat& status, std::string_view name) {
  Listing* listing = kept_listing(status);
  if (listing == nullptr) return;
  listing->names.append(name).push_back('\0');
  kept_ += name.size() + 1;
}

void HostNames::entry_made(const ResolvedName& resolved) { listings_.add(resolved.directory_status, resolved.entry); }

ResolvedName HostNames::resolve(std::string_view written) {
  if (written.find('\0') != std::string_view::npos) return {.error = dos_error::kPathNotFound};
  const bool absolute = written.size() >= 2 && written[1] == ':';
  if (absolute && (written.size() < 3 || ascii_upper(written[0]) != 'C' || !is_separator(written[2]))) {
    return {.error = dos_error::kPathNotFound};
  }
  // Leading ".." of a relative name included; an empty one is the working
  // directory itself.
  std::deque<Step> steps = path_steps(written.substr(absolute ? 3 : 0), is_separator, /*written=*/true);

  HostDescriptor opened;
  int directory = -1;
  struct stat directory_status;
  if (absolute) {
    int error = 0;
    opened = open_with_status(AT_FDCWD, "/", O_DIRECTORY, directory_status, error);
    if (error != 0) return {.error = error};
    directory = opened.get();
  } else {
    // Its status too is taken once, as it was at the first relative name.
    if (!working_status_) {
      if (working_directory_.get() < 0) working_directory_ = open_working_directory();
      struct stat status;
      if (working_directory_.get() < 0 || fstat(working_directory_.get(), &status) != 0) {
        return {.error = walk_error(errno)};
      }
      working_status_ = status;
    }
    directory = working_directory_.get();
    directory_status = *working_status_;
  }
  int links = 0;
  while (!steps.empty()) {
    const Step step = std::move(steps.front());
    steps.pop_front();
    const bool last = steps.empty();
    int error = 0;
    std::optional<Entry> entry;
    if (!step.written) {
      entry = find_exactly(directory, step.name, last, error);
    } else {
      const std::string form = dos_form(step.name);
      const std::string spellings[] = {step.name, form, lower_case(step.name), lower_case(form)};
      for (std::size_t i = 0; i < std::size(spellings) && !entry && error == 0; ++i) {
        if (std::find(spellings, spellings + i, spellings[i]) != spellings + i) continue;
        entry = find_exactly(directory, spellings[i], last, error);
      }
      if (!entry && error == 0) {
        std::optional<std::string> match = listings_.match(directory, directory_status, form, error);
        if (match) entry = find_exactly(directory, std::move(*match), last, error);
      }
    }
    if (error != 0) return {.error = error};
    if (!entry) {
      if (!last) return {.error = dos_error::kPathNotFound};
      return {.opened = std::move(opened),
              .directory = directory,
              .entry = step.written ? created_name(step.name) : step.name,
              .directory_status = directory_status};
    }
    // "." and ".." are no entries anyone could plant.
    if (!is_dot_entry(entry->name) && !entry_is_trusted(directory_status, entry->status)) {
      return {.error = dos_error::kAccessDenied};
    }
    if (S_ISLNK(entry->status.st_mode)) {
      if (++links > kMaxLinks) return {.error = dos_error::kPathNotFound};
      if (!hold_link(directory, *entry, error)) return {.error = error};
      if (on_proc_file_system(directory)) {
        if (last) {
          return {.opened = std::move(opened),
                  .directory = directory,
                  .entry = entry->name,
                  .exists = true,
                  .follow_entry = true,
                  .directory_status = directory_status};
        }
        opened = open_with_status(directory, entry->name.c_str(), O_DIRECTORY, directory_status, error);
        if (error != 0) return {.error = error};
        directory = opened.get();
        continue;
      }
      bool to_root = false;
      std::optional<std::deque<Step>> target = link_steps(entry->at.get(), to_root);
      if (!target) return {.error = dos_error::kPathNotFound};
      if (to_root) {
        opened = open_with_status(AT_FDCWD, "/", O_DIRECTORY, directory_status, error);
        if (error != 0) return {.error = error};
        directory = opened.get();
      }
      steps.insert(steps.begin(), target->begin(), target->end());
      continue;
    }
    if (last) {
      return {.opened = std::move(opened),
              .directory = directory,
              .entry = entry->name,
              .exists = true,
              .status = entry->status,
              .directory_status = directory_status};
    }
    if (!S_ISDIR(entry->status.st_mode)) return {.error = dos_error::kPathNotFound};
    opened = std::move(entry->at);
    directory = opened.get();
    directory_status = entry->status;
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
