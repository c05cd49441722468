#include "platform/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/dos_form.h"

namespace doorweft {
namespace {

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

}  // namespace

ResolvedName resolve_host_name(std::string_view name) {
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
