// ByteString: the program's string, bytes of the DOS code page with no encoding,
// accounted for in the one fixed-size string space.
#ifndef DOORWEFT_STRINGS_BYTE_STRING_H_
#define DOORWEFT_STRINGS_BYTE_STRING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace doorweft {

// Every live ByteString holds its length in this space. It is pure accounting
// (nothing is preallocated), so the limit is deterministic and the memory a
// hostile input can make us hold is bounded by capacity.
class StringSpace {
 public:
  // About thirty strings of the longest kind; a drop file uses a few hundred bytes.
  static constexpr std::size_t capacity = std::size_t{1} << 20;

  // Takes n bytes of the space or raises OutOfStringSpace.
  void take(std::size_t n);
  void release(std::size_t n);
  std::size_t used() const { return used_; }
  std::size_t room() const { return capacity - used_; }

 private:
  std::size_t used_ = 0;
};

StringSpace& string_space();

class ByteString {
 public:
  static constexpr std::size_t max_length = 32767;

  ByteString() = default;
  // Raises OutOfStringSpace when the bytes are longer than max_length or do not fit in the space.
  ByteString(std::string_view bytes);  // NOLINT: implicit from literals on purpose
  ByteString(const char* bytes) : ByteString(std::string_view(bytes)) {}
  ByteString(const std::string& bytes) : ByteString(std::string_view(bytes)) {}
  ByteString(const ByteString& other) : ByteString(other.view()) {}
  ByteString(ByteString&& other) noexcept;
  ByteString& operator=(const ByteString& other);
  ByteString& operator=(ByteString&& other) noexcept;
  ~ByteString();

  std::string_view view() const { return bytes_; }
  const std::string& str() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }

  // Exact byte comparison; the same as equals().
  friend bool operator==(const ByteString& a, const ByteString& b) { return a.bytes_ == b.bytes_; }

 private:
  std::string bytes_;
};

}  // namespace doorweft

#endif  // DOORWEFT_STRINGS_BYTE_STRING_H_
