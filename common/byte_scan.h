#pragma once

// Finds the bytes that need a text-line rule of their own: CR, LF, NUL and
// Ctrl-Z. Each block that the line reader reads is marked once in a bit map,
// one bit per byte up to 0x1A, the highest of the four; only the bytes so
// marked are looked at one by one. Marking runs over the whole block at the
// widest vector width the processor has.

#include <cstddef>
#include <cstdint>

namespace rt {

inline bool isLineControl(unsigned char c) {
  return c == 0x0D || c == 0x0A || c == 0x00 || c == 0x1A;
}

// Sets bit i % 64 of bits[i / 64] exactly when data[i] is at most 0x1A, for
// the `words` times 64 bytes at `data`.
void markLowBytes(const char* data, std::size_t words, std::uint64_t* bits);

} // namespace rt
