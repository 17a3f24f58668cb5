#pragma once

// The bytes that an output channel holds until they fill a block.

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace rt {

class OutputBlock {
public:
  void reserve(std::size_t capacity) {
    bytes_ = std::make_unique_for_overwrite<char[]>(capacity);
    capacity_ = capacity;
  }
  bool empty() const { return size_ == 0; }
  std::span<const char> bytes() const { return {bytes_.get(), size_}; }
  void clear() { size_ = 0; }
  // Where the text now lies in the block, valid until the block is written
  // out; nullptr when it does not fit.
  const char* append(std::string_view text, bool lineEnd) {
    std::size_t needed = text.size() + (lineEnd ? 2 : 0);
    if (capacity_ - size_ < needed)
      return nullptr;
    char* at = bytes_.get() + size_;
    if (!text.empty())
      std::memcpy(at, text.data(), text.size());
    size_ += text.size();
    if (lineEnd) {
      bytes_[size_++] = '\r';
      bytes_[size_++] = '\n';
    }
    return at;
  }

private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

} // namespace rt
