#pragma once

// A copy of one line that is kept while the next one is read: its bytes in
// a buffer that only grows, so that a copy costs no allocation once the
// longest line so far fits.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace linedrop {

class LineCopy {
public:
  void assign(std::string_view line) {
    if (line.size() > capacity_) {
      capacity_ = line.size() * 2;
      bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    if (!line.empty())
      std::memcpy(bytes_.get(), line.data(), line.size());
    size_ = line.size();
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

} // namespace linedrop
