// Test helper: the DOS spelling of a host path, what normalisation makes of
// each component, for tests that reach real files through PosixDos.
#ifndef DOORWEFT_TESTS_SUPPORT_DOS_PATH_H_
#define DOORWEFT_TESTS_SUPPORT_DOS_PATH_H_

#include <filesystem>
#include <string>

#include "platform/files/dos_form.h"

namespace doorweft::testing {

inline std::string dos_name(const std::filesystem::path& path) {
  std::string name = "C:";
  for (const auto& component : path.relative_path()) name.append("\\").append(dos_form(component.string()));
  return name;
}

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_DOS_PATH_H_
