#pragma once

// Finds the bytes that need a text-line rule of their own: CR, LF, NUL and
// Ctrl-Z. Each block that the line reader reads is marked once in a bit map,
// one bit per byte up to 0x1A, the highest of the four, by the host layer at
// the widest vector width the processor has; only the bytes so marked are
// looked at one by one.

namespace rt {

inline constexpr unsigned char kHighestLineControl = 0x1A;

inline bool isLineControl(unsigned char c) {
  return c == 0x0D || c == 0x0A || c == 0x00 || c == 0x1A;
}

} // namespace rt
