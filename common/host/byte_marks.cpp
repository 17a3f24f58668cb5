// Marking bytes for every host: it depends on the processor and the
// compiler, not on the system. The vector instructions of x86-64 where the
// compiler offers them, plain code elsewhere.

#include "common/host/byte_marks.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace host {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)

// A byte is marked when the smaller of it and the highest is itself.
std::uint64_t marksSse2(__m128i highest, const char* p) {
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    auto bits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highest), v)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * part);
  }
  return mask;
}

void markSse2(unsigned char highest, const char* data, std::size_t words, std::uint64_t* bits) {
  const __m128i highestEach = _mm_set1_epi8(static_cast<char>(highest));
  for (std::size_t w = 0; w < words; ++w)
    bits[w] = marksSse2(highestEach, data + 64 * w);
}

__attribute__((target("avx2"))) void markAvx2(unsigned char highest, const char* data,
                                              std::size_t words, std::uint64_t* bits) {
  const __m256i highestEach = _mm256_set1_epi8(static_cast<char>(highest));
  for (std::size_t w = 0; w < words; ++w) {
    const char* p = data + 64 * w;
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto lowBits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(low, highestEach), low)));
    auto highBits = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(high, highestEach), high)));
    bits[w] = static_cast<std::uint64_t>(highBits) << 32 | lowBits;
  }
}

using Marker = void (*)(unsigned char, const char*, std::size_t, std::uint64_t*);

Marker widestMarker() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &markAvx2 : &markSse2;
}

#else

void markPlain(unsigned char highest, const char* data, std::size_t words, std::uint64_t* bits) {
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
      if (static_cast<unsigned char>(data[64 * w + static_cast<std::size_t>(i)]) <= highest)
        mask |= std::uint64_t{1} << i;
    bits[w] = mask;
  }
}

#endif

} // namespace

void markBytesUpTo(unsigned char highest, const char* data, std::size_t words,
                   std::uint64_t* bits) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const Marker marker = widestMarker();
  marker(highest, data, words, bits);
#else
  markPlain(highest, data, words, bits);
#endif
}

} // namespace host
