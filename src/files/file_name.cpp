#include "files/file_name.h"

#include <optional>
#include <utility>

#include "failure/error_code.h"
#include "strings/ascii.h"
#include "platform/files/dos_form.h"

namespace doorweft {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool is_forbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F) return true;
  return std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

// Where a name starts: the drive and, for a relative name, the current
// directory in the full name; the drive alone in the written path of an
// absolute name.
struct NameStart {
  std::string full;
  std::string written;  // empty for a relative name
};

// Builds the full name byte by byte, and beside it the written path: the
// same components as the user spelled them, without the inserted dots.
// out_[2] is always the root separator.
class NameBuilder {
 public:
  explicit NameBuilder(NameStart start)
      : out_(std::move(start.full)), written_start_(std::move(start.written)) {
    if (out_.size() > kMaxFullNameLength) raise(ErrorCode::BadFileName);
    directory_end_ = out_.size();
    start_component();
  }

  void add(char c) {
    if (is_forbidden(c)) raise(ErrorCode::BadFileName);
    if (is_separator(c)) {
      if (!end_component(/*last=*/false)) append(c, c);
      start_component();
    } else if (c == '.') {
      add_dot();
    } else {
      if (dot_dot()) raise(ErrorCode::BadFileName);
      if (!has_dot_ && name_part_ == dos_name_part_length) {
        append('.');
        has_dot_ = true;
      }
      if (!has_dot_) ++name_part_;
      append(ascii_upper(c), c);
    }
  }

  NormalisedName finish() {
    end_component(/*last=*/true);
    const std::size_t last = out_.find_last_of("\\/");
    for (std::size_t i = last + 1; i < out_.size(); ++i) {
      if (is_wildcard(out_[i])) raise(ErrorCode::BadFileName);
    }
    std::string written = std::move(written_start_);
    for (int up = 0; up < ups_; ++up) {
      if (!written.empty()) written.push_back('\\');
      written.append("..");
    }
    if (ups_ > 0 && !written_.empty()) written.push_back('\\');
    written.append(written_);
    return {ByteString(std::move(out_)), std::move(written)};
  }

 private:
  std::string_view component() const { return std::string_view(out_).substr(start_); }
  bool single_dot() const { return component() == "."; }
  bool dot_dot() const { return component() == ".."; }

  void start_component() {
    start_ = out_.size();
    written_component_ = written_.size();
    has_dot_ = false;
    name_part_ = 0;
  }

  // An inserted dot is the full name's alone.
  void append(char full, std::optional<char> written = std::nullopt) {
    if (out_.size() >= kMaxFullNameLength) raise(ErrorCode::BadFileName);
    out_.push_back(full);
    if (written) written_.push_back(*written);
  }

  void add_dot() {
    if (single_dot()) {
      append('.', '.');
      return;
    }
    if (has_dot_) raise(ErrorCode::BadFileName);  // also "..." and "..x."
    has_dot_ = true;
    append('.', '.');
  }

  // A "." goes with its separator, a ".." with the component before it. The
  // separator before a last dot component goes too, the root one aside.
  // Gives whether the component was a dot component and went.
  bool end_component(bool last) {
    if (single_dot()) {
      out_.resize(start_);
      written_.resize(written_component_);
    } else if (dot_dot()) {
      if (start_ == kRootEnd) raise(ErrorCode::BadFileName);
      const std::size_t previous = out_.find_last_of("\\/", start_ - 2);
      out_.resize(previous + 1);
      if (out_.size() < directory_end_) {
        // A component of the current directory: the written path goes up.
        directory_end_ = out_.size();
        ++ups_;
        written_.clear();
      } else {
        const std::size_t written_previous =
            written_component_ < 2 ? std::string::npos : written_.find_last_of("\\/", written_component_ - 2);
        written_.resize(written_previous == std::string::npos ? 0 : written_previous + 1);
      }
    } else {
      return false;
    }
    if (last && out_.size() > kRootEnd) out_.pop_back();
    if (last && !written_.empty()) written_.pop_back();
    start_component();
    return true;
  }

  static constexpr std::size_t kRootEnd = 3;  // "C:\\"
  std::string out_;
  std::string written_start_;
  // Where the current directory's components end in out_.
  std::size_t directory_end_ = 0;
  // The components after the current directory (or the root), as written.
  std::string written_;
  int ups_ = 0;
  std::size_t start_ = 0;
  std::size_t written_component_ = 0;
  bool has_dot_ = false;
  std::size_t name_part_ = 0;
};

NameStart drive_and_directory(Dos& dos, std::string_view& rest) {
  char drive;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = ascii_upper(rest[0]);
    rest.remove_prefix(2);
  } else {
    drive = static_cast<char>('A' + dos.default_drive());
  }
  std::string prefix{drive, ':'};
  if (!rest.empty() && is_separator(rest[0])) {
    prefix.push_back(rest[0]);
    rest.remove_prefix(1);
    return {prefix, prefix};
  }
  const int drive_number = static_cast<unsigned char>(drive) - 'A' + 1;
  const DosResult<std::string> directory = dos.current_directory(drive_number);
  if (directory.failed()) raise(ErrorCode::DeviceUnavailable);
  prefix.push_back('\\');
  prefix.append(directory.value);
  if (prefix.back() != '\\') prefix.push_back('\\');
  return {std::move(prefix), {}};
}

}  // namespace

NormalisedName normalise_name(Dos& dos, const ByteString& name) {
  if (name.empty()) raise(ErrorCode::BadFileNameOrNumber);
  std::string_view rest = name.view();
  NameBuilder builder(drive_and_directory(dos, rest));
  for (const char c : rest) builder.add(c);
  return builder.finish();
}

ByteString normalise_file_name(Dos& dos, const ByteString& name) { return normalise_name(dos, name).full_name; }

}  // namespace doorweft
