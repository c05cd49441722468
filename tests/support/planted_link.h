// Test helper: entries made by another user, as someone sharing a node
// directory could plant them: a symbolic link, a file, a folder, a FIFO;
// and an ACL that lets another user write a directory.
#ifndef DOORWEFT_TESTS_SUPPORT_PLANTED_LINK_H_
#define DOORWEFT_TESTS_SUPPORT_PLANTED_LINK_H_

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace doorweft::testing {

// The unprivileged user and group the entries are planted as.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;
// A board's own user, and its group, of which every planter is a member too
// (a supplementary group, as another sysop or a door's user would be).
inline constexpr uid_t kBoardUser = 65530;
inline constexpr gid_t kBoardGroup = 65530;

// Each makes its entry as the given user and group, with kBoardGroup as its
// one supplementary group, in a child that drops root's privileges first.
// Throws when the entry was not made (also when the tests do not run as root).
void plant_link(const std::filesystem::path& target, const std::filesystem::path& link,
                uid_t user = kOtherUser, gid_t group = kOtherGroup);
// A file that its planter may read and write, and so may anyone.
void plant_file(const std::filesystem::path& file, const std::string& bytes, uid_t user = kOtherUser,
                gid_t group = kOtherGroup);
void plant_directory(const std::filesystem::path& directory, uid_t user = kOtherUser,
                     gid_t group = kOtherGroup);
void plant_fifo(const std::filesystem::path& fifo, uid_t user = kOtherUser, gid_t group = kOtherGroup);
// Lets the user write the directory by an ACL, as setfacl -m u:USER:rwx does;
// false where the file system keeps no ACLs.
bool grant_by_acl(const std::filesystem::path& directory, uid_t user);

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_PLANTED_LINK_H_
