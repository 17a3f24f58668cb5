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
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i nul = _mm_setzero_si128();
  const __m128i eof = _mm_set1_epi8(0x1A);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, eof)));
    if (int mask = _mm_movemask_epi8(hit))
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && !isLineControl(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

} // namespace rt
