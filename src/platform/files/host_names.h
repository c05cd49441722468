// Host names: how a DOS name reaches a host file.
//
// Drive C: is the host's root directory and the only drive. A name is walked
// one component at a time from the root, or, when it is relative, from the
// working directory as it was at the first relative name, kept open from
// then on: its own components are never looked up. A component the user
// wrote is tried as written, then in its DOS form, then in lower case, and
// else matched without regard to case: the first entry (in byte order) whose
// DOS form is the component's. A file that is created gets its last
// component's DOS form with each letter in the case written ("DOOR.SYS",
// "door.sys"). A name on any other drive gives error 3.
//
// In a directory others may write (its group-write or other-write bit set;
// an ACL's grant shows in the group bits) an entry of any kind is used only
// when its owner is the user we run as, root, or the directory's owner, and
// one with a second name (a hard link; folders aside) not at all; any other
// is refused with error 5, so that a user who may write a shared node
// directory cannot plant a file, a folder, a device, a link or a second name
// of someone's file there for us to read or write. Where anyone may write
// without the sticky bit, anyone may rename our own files into place, so no
// entry there is used and none is made. Links are followed, on the way and
// at the end, with the host's spelling of their targets, by the same rule.
// The walk keeps each directory open, so a name swapped while it runs cannot
// lead it elsewhere; what it found at the end is checked again against the
// descriptor that is opened.
#ifndef DOORWEFT_PLATFORM_FILES_HOST_NAMES_H_
#define DOORWEFT_PLATFORM_FILES_HOST_NAMES_H_

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doorweft {

// A descriptor that is closed with its owner.
class HostDescriptor {
 public:
  HostDescriptor() = default;
  explicit HostDescriptor(int fd) : fd_(fd) {}
  ~HostDescriptor();
  HostDescriptor(HostDescriptor&& other) noexcept : fd_(other.release()) {}
  HostDescriptor& operator=(HostDescriptor&& other) noexcept;
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;

  int get() const { return fd_; }
  int release() noexcept;

 private:
  int fd_ = -1;
};

// The descriptor moved above the standard ones (and the one given closed),
// or -1 when it cannot be: a file we hold must not take a standard
// descriptor left free at start, where the console's output would land in it.
int above_standard_descriptors(int fd);

// Where a name leads: an entry of a directory kept open. Open the entry with
// O_NOFOLLOW (unless follow_entry): a link that appears there after the walk
// was never checked.
struct ResolvedName {
  int error = 0;  // a DOS error number, or 0
  HostDescriptor opened{};  // the directory, unless it is the working directory
  int directory = -1;
  // The entry's host name; for a missing last component how it would be
  // created. "." when the name ends in a separator (the directory itself).
  std::string entry{};
  bool exists = false;
  // A trusted link the kernel must follow itself (one into a process's
  // descriptors, which has no path of its own).
  bool follow_entry = false;
  // What the walk found at an existing entry that is no link.
  std::optional<struct stat> status{};
  struct stat directory_status {};
};

// Whether an entry of the directory may be used: always, unless others may
// write the directory; then only one of ours, root's or the directory's
// owner's without a second name, and none where anyone may rename entries.
bool entry_is_trusted(const struct stat& directory, const struct stat& entry);
// Whether any entry of the directory can be trusted, one made now included:
// not where anyone may write it and no sticky bit keeps them from renaming.
bool entries_may_be_trusted(const struct stat& directory);

// The listings of directories read in this run, so that none is read twice.
class DirectoryListings {
 public:
  // The entry of the directory whose DOS form is `form`, the first in byte
  // order; nothing when there is none or the directory cannot be read. Sets
  // error when no descriptor is left to read it.
  std::optional<std::string> match(int directory, const struct stat& status, std::string_view form, int& error);
  // An entry we made in the directory, so that a listing kept from before
  // finds it.
  void add(const struct stat& status, std::string_view name);

 private:
  struct Listing {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string names;  // each followed by a zero byte
  };
  // The names kept, in bytes: a huge directory is read again rather than
  // held whole.
  static constexpr std::size_t kBudget = 256 * 1024;
  // The listing kept of that directory, if any: one at most, since a
  // directory is read again only when its listing was not kept.
  Listing* kept_listing(const struct stat& status);
  std::vector<Listing> listings_;
  std::size_t kept_ = 0;
};

class HostNames {
 public:
  // written: a name as DosName::written has it: "C:\" and the components
  // as written, or without a drive relative to the working directory, each
  // leading ".." one directory up from there.
  ResolvedName resolve(std::string_view written);
  // Tells of an entry made where a name led, which a later walk of the same
  // name must find.
  void entry_made(const ResolvedName& resolved);

 private:
  HostDescriptor working_directory_;
  std::optional<struct stat> working_status_;
  DirectoryListings listings_;
};

// A host directory in DOS form, without drive and leading backslash: each
// component in its DOS form, joined by backslashes.
std::string dos_directory_name(std::string_view host_path);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_FILES_HOST_NAMES_H_
