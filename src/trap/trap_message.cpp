/*
 * Chooses the text for a trapped failure by its code and joins it from ByteString pieces. Eight
 * codes have their own row, six of them naming the file and the stage; the others share a line
 * giving the code's number and the stage.
 */
#include "trap/trap_message.h"

#include <initializer_list>

#include "numbers/number_text.h"
#include "strings/strings.h"

namespace doorweft {
namespace {

// Takes pointers because an initializer list of ByteString would hold copies, each charged to the
// string space.
ByteString joined(std::initializer_list<const ByteString*> pieces) {
  ByteString text;
  // The old text is still held while concat builds the longer one, so the space must briefly fit
  // both.
  for (const ByteString* piece : pieces) text = concat(text, *piece);
  return text;
}

ByteString file_message(const ByteString& before, const ByteString& name, const ByteString& after,
                        const ByteString& stage) {
  const ByteString close(" ***");
  return joined({&before, &name, &after, &stage, &close});
}

}  // namespace

// These are the same codes that have a row of their own in trap_message.
bool sounds_bell(ErrorCode code) {
  switch (code) {
    case ErrorCode::FileNotFound:
    case ErrorCode::FileAlreadyOpen:
    case ErrorCode::InputPastEndOfFile:
    case ErrorCode::PathNotFound:
    case ErrorCode::PathFileAccessError:
    case ErrorCode::BadRecordLength:
    case ErrorCode::DiskFull:
    case ErrorCode::OutOfMemory:
      return true;
    default:
      return false;
  }
}

ByteString trap_message(ErrorCode code, std::int32_t stage, const ByteString& file_name) {
  // The rows are tried in this order; the first equal code wins.
  const ByteString s = number_text(stage);
  switch (code) {
    case ErrorCode::FileNotFound:
      return file_message("*** File (", file_name, ") not found in line", s);
    case ErrorCode::FileAlreadyOpen:
      return file_message("*** File (", file_name, ") already open in line", s);
    case ErrorCode::InputPastEndOfFile:
      return file_message("*** Input past end of file (", file_name, ") in line", s);
    case ErrorCode::PathNotFound:
      return file_message("*** Path not found for file (", file_name, ") in line", s);
    case ErrorCode::PathFileAccessError:
      return file_message("*** Path/File access error for file (", file_name, ") in line", s);
    case ErrorCode::BadRecordLength:
      return file_message("*** Bad record length in file (", file_name, ") in line", s);
    case ErrorCode::DiskFull:
      return "*** Disk Full! ***";
    case ErrorCode::OutOfMemory:
      return "*** Out of Memory! ***";
    default:
      break;
  }
  const ByteString error("*** Error");
  // A code below the 256 that needs_fatal_report tests for fits 16 bits, so the cast keeps its
  // value.
  const ByteString c = number_text(static_cast<std::int16_t>(code_number(code)));
  const ByteString in_line(" in line");
  const ByteString close("***");
  return joined({&error, &c, &in_line, &s, &close});
}

}  // namespace doorweft
