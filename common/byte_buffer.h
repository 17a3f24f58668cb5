#pragma once

// Bytes gathered in one block of memory: the one buffer of the tools, for
// what an output channel holds until it is written, the console's gathered
// output, the result a repair expects of the filter, the copy of a line
// kept for the next, and the output of the sorter. It grows only when told
// to, so that a caller that bounds it knows where its bytes lie.

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace rt {

class ByteBuffer {
public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t capacity) { reserve(capacity); }

  // Room for at least `capacity` bytes in all; the bytes held stay.
  void reserve(std::size_t capacity) {
    if (capacity > capacity_)
      grow(capacity);
  }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t room() const { return capacity_ - size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  std::span<const char> bytes() const { return {bytes_.get(), size_}; }
  void clear() { size_ = 0; }

  // Appends, growing the buffer as needed.
  void append(std::string_view text) {
    if (text.size() > room())
      grow(2 * (size_ + text.size()));
    put(text);
  }
  void append(char byte) {
    if (size_ == capacity_)
      grow(2 * capacity_ + 64);
    bytes_[size_++] = byte;
  }
  // Holds `text` alone, growing the buffer as needed.
  void assign(std::string_view text) {
    size_ = 0;
    if (text.size() > capacity_)
      grow(2 * text.size());
    put(text);
  }

  // Appends `text` and then `suffix` when both fit into the room left, and
  // gives where `text` now lies, valid until the buffer is cleared or
  // grows; nullptr, with nothing appended, when they do not fit.
  char* appendWithin(std::string_view text, std::string_view suffix = {}) {
    if (text.size() + suffix.size() > room())
      return nullptr;
    char* at = bytes_.get() + size_;
    put(text);
    put(suffix);
    return at;
  }
  // Room for `size` more bytes at the end, which count as held and which
  // the caller fills at once; nullptr when they do not fit.
  char* extendWithin(std::size_t size) {
    if (size > room())
      return nullptr;
    char* at = bytes_.get() + size_;
    size_ += size;
    return at;
  }

private:
  void put(std::string_view text) {
    // The bytes of an empty text may be no address at all.
    if (!text.empty())
      std::memcpy(bytes_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }
  void grow(std::size_t capacity) {
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0)
      std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

} // namespace rt
