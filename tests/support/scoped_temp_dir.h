// Test helper: a real, throw-away directory removed with everything in it.
#ifndef DOORWEFT_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
#define DOORWEFT_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace doorweft::testing {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory, making its folders, and gives its path.
  std::filesystem::path write(std::string_view relative, std::string_view bytes) const;
  // The whole content of a file below the directory.
  std::string read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
