#pragma once

// Finds the first byte that needs a text-line rule of its own: CR, LF, NUL or
// Ctrl-Z. This scan is the inner loop of every line read.

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rt {

inline bool isLineControl(unsigned char c) {
  return c == 0x0D || c == 0x0A || c == 0x00 || c == 0x1A;
}

inline const char* findLineControl(const char* p, const char* end) {
#if defined(__SSE2__)
  // The four bytes are all at most 0x1A: a block without such a byte is
  // passed with one comparison; a block with one is looked at byte by byte.
  const __m128i highest = _mm_set1_epi8(0x1A);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highest), v));
    while (low != 0) {
      int at = __builtin_ctz(static_cast<unsigned>(low));
      if (isLineControl(static_cast<unsigned char>(p[at])))
        return p + at;
      low &= low - 1;
    }
    p += 16;
  }
#endif
  while (p != end && !isLineControl(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

} // namespace rt
