/*
 * Builds new ByteStrings from existing ones, which stay unchanged, and offers comparison and
 * length beside that. Arguments out of range raise IllegalFunctionCall; a result that does not fit
 * in the string space raises OutOfStringSpace from the ByteString constructor.
 */
#include "strings/strings.h"

#include <string>

#include "failure/error_code.h"
#include "strings/ascii.h"

namespace doorweft {

ByteString concat(const ByteString& a, const ByteString& b) {
  // Checked here because the constructor would report an over-long result as OutOfStringSpace.
  if (a.size() + b.size() > ByteString::max_length) raise(ErrorCode::IllegalFunctionCall);
  std::string joined;
  joined.reserve(a.size() + b.size());
  joined.append(a.view()).append(b.view());
  return ByteString(joined);
}

bool equals(const ByteString& a, const ByteString& b) { return a.view() == b.view(); }

// The cast loses nothing: max_length, 32767, is the largest std::int16_t.
std::int16_t length(const ByteString& s) { return static_cast<std::int16_t>(s.size()); }

ByteString substring(const ByteString& s, int start, int count) {
  if (count < 0 || start < 1) raise(ErrorCode::IllegalFunctionCall);
  const auto first = static_cast<std::size_t>(start - 1);
  // A start past the end gives an empty string, and substr shortens a count that is too large:
  // "ABC" from 3 for 5 gives "C".
  if (first >= s.size()) return ByteString();
  return ByteString(s.view().substr(first, static_cast<std::size_t>(count)));
}

ByteString right_part(const ByteString& s, int n) {
  if (n < 0) raise(ErrorCode::IllegalFunctionCall);
  const auto wanted = static_cast<std::size_t>(n);
  if (wanted >= s.size()) return s;
  return ByteString(s.view().substr(s.size() - wanted));
}

ByteString repeat_char(int n, const ByteString& p) {
  if (p.empty() || n < 0) raise(ErrorCode::IllegalFunctionCall);
  if (static_cast<std::size_t>(n) > ByteString::max_length) raise(ErrorCode::IllegalFunctionCall);
  // Only the first byte of p is repeated.
  return ByteString(std::string(static_cast<std::size_t>(n), static_cast<char>(p[0])));
}

ByteString to_upper(const ByteString& s) {
  std::string upper(s.view());
  for (char& c : upper) c = ascii_upper(c);
  return ByteString(upper);
}

ByteString trim_leading(const ByteString& s) {
  const auto first = s.view().find_first_not_of(' ');
  if (first == std::string_view::npos) return ByteString();
  return ByteString(s.view().substr(first));
}

ByteString trim_trailing(const ByteString& s) {
  const auto last = s.view().find_last_not_of(' ');
  if (last == std::string_view::npos) return ByteString();
  return ByteString(s.view().substr(0, last + 1));
}

}  // namespace doorweft
