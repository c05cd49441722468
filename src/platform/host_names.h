// Host names: how a DOS full name reaches a host file.
//
// Drive C: is the host's root directory and the only drive. A full name is
// resolved one component at a time: an entry spelled exactly as the component
// wins, then one spelled in lower case, else the first entry (in byte order)
// that equals it without regard to a-z case or whose DOS form equals it. A
// file that is created gets its last component in lower case ("door.sys").
// A name on any other drive gives error 3.
//
// Symbolic links are followed, on the way and at the end, with the host's
// spelling of their targets, but not every link: in a directory anyone may
// write (its other-write bit set, sticky or not) a link is followed only when
// its owner is the user we run as, root, or the directory's owner. Any other
// link there is refused with error 5, whatever it points to, so that a user
// who may write a shared node directory cannot make us read or write a file
// of another. The walk holds each directory open, so a name swapped while it
// runs cannot lead it elsewhere.
#ifndef DOORWEFT_PLATFORM_HOST_NAMES_H_
#define DOORWEFT_PLATFORM_HOST_NAMES_H_

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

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

// Where a name leads: an entry of a directory held open. Open the entry with
// O_NOFOLLOW (unless follow_entry): a link that appears there after the walk
// was never checked.
struct ResolvedName {
  int error = 0;  // a DOS error number, or 0
  HostDescriptor directory{};
  // The entry's host name; for a missing last component how it would be
  // created. "." when the name ends in a separator (the directory itself).
  std::string entry{};
  bool exists = false;
  // A trusted link the kernel must follow itself (one into a process's
  // descriptors, which has no path of its own).
  bool follow_entry = false;
  // What the walk found at an existing entry that is no link.
  std::optional<struct stat> status{};
};

// name is a full name as normalisation gives it: "C:\" and upper-case
// components, each longer than eight characters with a dot in it.
ResolvedName resolve_host_name(std::string_view name);

// A host directory in DOS form, without drive and leading backslash: each
// component in its DOS form, joined by backslashes.
std::string dos_directory_name(std::string_view host_path);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_HOST_NAMES_H_
