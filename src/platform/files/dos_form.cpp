/*
 * Copies a host name byte by byte into its upper-cased DOS look.
 */
#include "platform/files/dos_form.h"

#include "strings/ascii.h"

namespace doorweft {

std::string dos_form(std::string_view entry) {
  std::string form;
  const bool has_dot = entry.find('.') != std::string_view::npos;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    // "longfilename" gives "LONGFILE.NAME"; a name of exactly eight bytes never reaches this index
    // and gains no dot.
    if (!has_dot && i == dos_name_part_length) form.push_back('.');
    form.push_back(ascii_upper(entry[i]));
  }
  return form;
}

}  // namespace doorweft
