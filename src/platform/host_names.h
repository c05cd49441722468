// Host names: how a DOS full name reaches a host path.
//
// Drive C: is the host's root directory and the only drive. A full name is
// resolved one component at a time: an entry spelled exactly as the component
// wins, then one spelled in lower case, else the first entry (in byte order)
// that equals it without regard to a-z case or whose DOS form equals it. A
// file that is created gets its last component in lower case ("door.sys").
// A name on any other drive gives error 3.
#ifndef DOORWEFT_PLATFORM_HOST_NAMES_H_
#define DOORWEFT_PLATFORM_HOST_NAMES_H_

#include <string>
#include <string_view>

namespace doorweft {

struct ResolvedName {
  int error = 0;       // a DOS error number, or 0
  std::string path{};  // for a missing last component: how it would be created
  bool exists = false;
};

ResolvedName resolve_host_name(std::string_view name);

// A host directory in DOS form, without drive and leading backslash: each
// component in its DOS form, joined by backslashes.
std::string dos_directory_name(std::string_view host_path);

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_HOST_NAMES_H_
