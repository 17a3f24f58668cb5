#pragma once

// Finds the bytes that need a text-line rule of their own: CR, LF, NUL and
// Ctrl-Z. The host layer lists their positions in each part of a block that
// the line reader reads, at the widest vector width that the processor has,
// so that a common line costs one look at the list: its CR, then its LF.

#include "common/host/byte_marks.h"
#include "common/text_bytes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rt {

inline constexpr std::size_t kScanWindow = host::kMarkWindow;

// True when the two bytes at `p` are CR LF.
inline bool isCrLf(const char* p) {
  constexpr std::uint16_t kCrLfWord =
      std::endian::native == std::endian::little ? kLF << 8 | kCR : kCR << 8 | kLF;
  std::uint16_t two;
  std::memcpy(&two, p, sizeof two);
  return two == kCrLfWord;
}

} // namespace rt
