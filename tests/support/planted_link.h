// Test helper: a symbolic link made by another user, as someone sharing a
// node directory could plant one.
#ifndef DOORWEFT_TESTS_SUPPORT_PLANTED_LINK_H_
#define DOORWEFT_TESTS_SUPPORT_PLANTED_LINK_H_

#include <sys/types.h>

#include <filesystem>

namespace doorweft::testing {

// The unprivileged user and group the links are planted as.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Makes `link` point to `target` as the given user and group, in a child
// that drops root's privileges first. Throws when the link was not made
// (also when the tests do not run as root).
void plant_link(const std::filesystem::path& target, const std::filesystem::path& link,
                uid_t user = kOtherUser, gid_t group = kOtherGroup);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_PLANTED_LINK_H_
