#pragma once

// The time stamp of a log line: its first 19 bytes, or the whole line when
// it is shorter. A stamp is held in place, without an allocation.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace logsan {

inline constexpr std::size_t kStampLength = 19;

inline std::string_view stampOf(std::string_view line) {
  return line.substr(0, kStampLength);
}

class Stamp {
public:
  void assign(std::string_view stamp) {
    size_ = stamp.size();
    if (size_ == kStampLength)
      std::memcpy(bytes_, stamp.data(), kStampLength);
    else if (size_ != 0)
      std::memcpy(bytes_, stamp.data(), size_);
  }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {bytes_, size_}; }

private:
  char bytes_[kStampLength];
  std::size_t size_ = 0;
};

} // namespace logsan
