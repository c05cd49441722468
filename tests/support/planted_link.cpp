/*
 * Creates file system entries owned by a chosen user, and adds an ACL entry for a user to a
 * directory. Each plant_ function passes its system calls to as_user, which runs them in a child
 * process, so the test itself keeps its privileges. The ACL is written by the calling process
 * itself, as raw attribute bytes.
 */
#include "support/planted_link.h"

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "support/child_process.h"

namespace doorweft::testing {
namespace {

void as_user(const std::filesystem::path& entry, uid_t user, gid_t group, const std::function<bool()>& make) {
  ChildProcess child([&] {
    // The user goes last: once setuid has given up root, the two group calls would be refused.
    // Status 2 means the switch failed, 1 that `make` did.
    if (setgroups(1, &kBoardGroup) != 0 || setgid(group) != 0 || setuid(user) != 0) return 2;
    return make() ? 0 : 1;
  });
  const int status = child.wait(std::chrono::seconds(10));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("cannot plant " + entry.string() + " as user " + std::to_string(user));
  }
}

}  // namespace

void plant_link(const std::filesystem::path& target, const std::filesystem::path& link, uid_t user,
                gid_t group) {
  as_user(link, user, group, [&] { return symlink(target.c_str(), link.c_str()) == 0; });
}

void plant_file(const std::filesystem::path& file, const std::string& bytes, uid_t user, gid_t group) {
  as_user(file, user, group, [&] {
    // O_EXCL fails on an entry that already exists, so the file is sure to be the planter's own;
    // fchmod then restores the bits that the umask took away.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || fchmod(fd, 0666) != 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
  });
}

void plant_directory(const std::filesystem::path& directory, uid_t user, gid_t group) {
  as_user(directory, user, group, [&] { return mkdir(directory.c_str(), 0777) == 0 && chmod(directory.c_str(), 0777) == 0; });
}

void plant_fifo(const std::filesystem::path& fifo, uid_t user, gid_t group) {
  as_user(fifo, user, group, [&] { return mkfifo(fifo.c_str(), 0666) == 0; });
}

bool grant_by_acl(const std::filesystem::path& directory, uid_t user) {
  // The kernel's form: a version, then (tag, permissions, id) entries in
  // little-endian order, sorted by tag: owner, the user, group, mask, others.
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  // Stands in the id field of entries that name nobody.
  const std::uint32_t none = ~std::uint32_t{0};
  // The mask must be 7 too, as it caps what the named user's entry grants.
  const Entry entries[] = {{0x01, 7, none}, {0x02, 7, user}, {0x04, 5, none}, {0x10, 7, none}, {0x20, 5, none}};
  std::vector<unsigned char> acl(sizeof(std::uint32_t));
  const std::uint32_t version = htole32(2);
  // The result is 4 bytes of version and five entries of 8 bytes, 44 in all.
  std::memcpy(acl.data(), &version, sizeof version);
  for (const Entry& e : entries) {
    const Entry little{htole16(e.tag), htole16(e.permissions), htole32(e.id)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&little);
    acl.insert(acl.end(), bytes, bytes + sizeof little);
  }
  return setxattr(directory.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

}  // namespace doorweft::testing
