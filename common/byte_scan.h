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
  auto lowBytes = [&](const char* at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highest), v)));
  };
  auto firstControl = [](const char* block, unsigned low) -> const char* {
    for (; low != 0; low &= low - 1) {
      const char* at = block + __builtin_ctz(low);
      if (isLineControl(static_cast<unsigned char>(*at)))
        return at;
    }
    return nullptr;
  };
  while (end - p >= 32) {
    if (unsigned low = lowBytes(p) | (lowBytes(p + 16) << 16)) {
      if (const char* hit = firstControl(p, low))
        return hit;
    }
    p += 32;
  }
  if (end - p >= 16) {
    if (unsigned low = lowBytes(p)) {
      if (const char* hit = firstControl(p, low))
        return hit;
    }
    p += 16;
  }
#endif
  while (p != end && !isLineControl(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

} // namespace rt
