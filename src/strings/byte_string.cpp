/*
 * Charges each string's length to one shared counter before its bytes are copied, and gives it
 * back on destruction or when a move assignment replaces it.
 */
#include "strings/byte_string.h"

#include <utility>

#include "failure/error_code.h"

namespace doorweft {

void StringSpace::take(std::size_t n) {
  if (n > room()) raise(ErrorCode::OutOfStringSpace);
  used_ += n;
}

void StringSpace::release(std::size_t n) { used_ -= n; }

StringSpace& string_space() {
  static StringSpace space;
  return space;
}

ByteString::ByteString(std::string_view bytes) {
  if (bytes.size() > max_length) raise(ErrorCode::OutOfStringSpace);
  string_space().take(bytes.size());
  bytes_.assign(bytes);
}

ByteString::ByteString(ByteString&& other) noexcept : bytes_(std::move(other.bytes_)) {
  // The charge moves with the bytes, so the source must be left empty or both destructors would
  // release it.
  other.bytes_.clear();
}

ByteString& ByteString::operator=(const ByteString& other) {
  if (this != &other) {
    // If the copy does not fit, this string keeps its old bytes.
    ByteString copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    string_space().release(bytes_.size());
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

ByteString::~ByteString() { string_space().release(bytes_.size()); }

}  // namespace doorweft
