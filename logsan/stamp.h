#pragma once

// The time stamp of a log line: its first 19 bytes, or the whole line when
// it is shorter. A stamp is held in three words of its bytes in byte order
// (bytes 0 to 7, 8 to 15 and 11 to 18), a shorter one padded with NUL
// bytes, so that two stamps compare as three numbers. A line holds no NUL
// (the line reader drops them), so the padding keeps the byte order of the
// texts: a stamp that begins another is the smaller, and no stamp is
// smaller than the empty one.

#include "common/number_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace logsan {

inline constexpr std::size_t kStampLength = 19;

class Stamp {
public:
  // The empty stamp.
  Stamp() = default;
  // The stamp of `line`.
  explicit Stamp(std::string_view line) {
    if (line.size() >= kStampLength) {
      load(line.data());
      return;
    }
    char padded[kStampLength] = {};
    if (!line.empty())
      std::memcpy(padded, line.data(), line.size());
    load(padded);
  }

  friend bool operator<(const Stamp& a, const Stamp& b) {
    if (a.first_ != b.first_)
      return a.first_ < b.first_;
    if (a.middle_ != b.middle_)
      return a.middle_ < b.middle_;
    return a.last_ < b.last_;
  }

  // Appends the bytes of the stamp to `text`.
  void appendTo(std::string& text) const {
    char bytes[kStampLength];
    store(first_, bytes);
    store(middle_, bytes + 8);
    store(last_, bytes + kStampLength - 8);
    std::size_t size = kStampLength;
    while (size > 0 && bytes[size - 1] == '\0')
      --size;
    text.append(bytes, size);
  }

private:
  void load(const char* bytes) {
    first_ = rt::detail::orderedWord(bytes);
    middle_ = rt::detail::orderedWord(bytes + 8);
    last_ = rt::detail::orderedWord(bytes + kStampLength - 8);
  }
  static void store(std::uint64_t word, char* bytes) {
    for (int i = 7; i >= 0; --i, word >>= 8)
      bytes[i] = static_cast<char>(word & 0xFF);
  }

  std::uint64_t first_ = 0;
  std::uint64_t middle_ = 0;
  std::uint64_t last_ = 0;
};

} // namespace logsan
