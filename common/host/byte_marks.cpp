// Finding bytes for every host: it depends on the processor and the
// compiler, not on the system. The vector instructions of x86-64 where the
// compiler offers them, plain code elsewhere.

#include "common/host/byte_marks.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define LOGSAN_X86_VECTORS 1
#endif

namespace host {

namespace {

constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kNUL = 0x00;
constexpr char kCtrlZ = 0x1A;

constexpr bool isLineStop(char c) {
  return c == kCR || c == kLF || c == kNUL || c == kCtrlZ;
}

// Lists the set bits of the marks of the window at `base`, four of them
// without a branch.
[[gnu::always_inline]] inline std::uint32_t* listBits(std::uint64_t marks, std::uint32_t base,
                                                      std::uint32_t* out) {
  auto count = static_cast<unsigned>(std::popcount(marks));
  for (unsigned i = 0; i < 4; ++i) {
    out[i] = base + static_cast<std::uint32_t>(std::countr_zero(marks));
    marks &= marks - 1;
  }
  for (unsigned i = 4; i < count; ++i) {
    out[i] = base + static_cast<std::uint32_t>(std::countr_zero(marks));
    marks &= marks - 1;
  }
  return out + count;
}

// The part of a list: its whole windows, and the window that ends it early
// as a copy padded with zeros, whose marks are cut to the bytes of the
// part (zero bytes are stops).
struct Part {
  Part(std::size_t first, std::size_t last)
      : from(first), whole((last - first) / kMarkWindow), tailAt(first + whole * kMarkWindow),
        tailSize(last - tailAt) {}
  std::size_t from;
  std::size_t whole;
  std::size_t tailAt;
  std::size_t tailSize;
  std::uint64_t tailBits() const { return ~std::uint64_t{0} >> (kMarkWindow - tailSize); }
  const char* padded(const char* block, char (&copy)[kMarkWindow]) const {
    std::memset(copy, 0, sizeof copy);
    std::memcpy(copy, block + tailAt, tailSize);
    return copy;
  }
  std::uint32_t baseOf(std::size_t w) const {
    return static_cast<std::uint32_t>(from + w * kMarkWindow);
  }
};

std::uint64_t marksPlain(const char* p) {
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < kMarkWindow; ++i)
    if (isLineStop(p[i]))
      found |= std::uint64_t{1} << i;
  return found;
}

// Lists the stops of a part window by window, with the marks of `Marks`;
// each lister makes it its own under its instructions.
template <std::uint64_t (*Marks)(const char*)>
[[gnu::always_inline]] inline std::size_t listByWindows(const char* block, std::size_t from,
                                                        std::size_t to, std::uint32_t* out) {
  Part part(from, to);
  std::uint32_t* start = out;
  for (std::size_t w = 0; w < part.whole; ++w)
    out = listBits(Marks(block + from + w * kMarkWindow), part.baseOf(w), out);
  if (part.tailSize != 0) {
    char copy[kMarkWindow];
    out = listBits(Marks(part.padded(block, copy)) & part.tailBits(),
                   static_cast<std::uint32_t>(part.tailAt), out);
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t listPlain(const char* block, std::size_t from, std::size_t to, std::uint32_t* out) {
  return listByWindows<marksPlain>(block, from, to, out);
}

#if defined(LOGSAN_X86_VECTORS)

inline std::uint64_t marksSse2(const char* p) {
  std::uint64_t found = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)), _mm_cmpeq_epi8(v, _mm_set1_epi8(kLF))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlZ))));
    found |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hit))} << (16 * part);
  }
  return found;
}

std::size_t listSse2(const char* block, std::size_t from, std::size_t to, std::uint32_t* out) {
  return listByWindows<marksSse2>(block, from, to, out);
}

#define LOGSAN_AVX2 __attribute__((target("avx2,popcnt,bmi")))

LOGSAN_AVX2 inline std::uint64_t marksAvx2Half(const char* p) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCR)),
                                                _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLF))),
                                _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_setzero_si256()),
                                                _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCtrlZ))));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
}

LOGSAN_AVX2 inline std::uint64_t marksAvx2(const char* p) {
  return marksAvx2Half(p) | marksAvx2Half(p + 32) << 32;
}

LOGSAN_AVX2 std::size_t listAvx2(const char* block, std::size_t from, std::size_t to,
                                 std::uint32_t* out) {
  return listByWindows<marksAvx2>(block, from, to, out);
}

#define LOGSAN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi")))

// The masked forms of the intrinsics below, with every lane taken, spare
// GCC 12 a false warning about the unset lanes of the plain forms.

// A byte is a stop when it equals the entry of `table` at its low six bits:
// the four stops stand at their own places, and every other entry differs
// from each byte that selects it.
LOGSAN_AVX512 inline std::uint64_t marksAvx512(__m512i table, __m512i bytes) {
  return _mm512_cmpeq_epi8_mask(_mm512_maskz_permutexvar_epi8(~__mmask64{0}, bytes, table), bytes);
}

// Sixteen places of a window as positions.
LOGSAN_AVX512 inline void storePlaces(std::uint32_t* at, __m128i sixteen, __m512i base) {
  _mm512_storeu_si512(at, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, sixteen), base));
}

// Lists the marked places of a window: the places 0 to 63 packed by the
// marks, widened to positions.
LOGSAN_AVX512 inline std::uint32_t* listAvx512Window(__m512i places, std::uint64_t marks,
                                                     std::uint32_t base, std::uint32_t* out) {
  __m512i packed = _mm512_maskz_compress_epi8(marks, places);
  __m512i bases = _mm512_set1_epi32(static_cast<int>(base));
  storePlaces(out, _mm512_maskz_extracti32x4_epi32(0xF, packed, 0), bases);
  auto count = static_cast<unsigned>(std::popcount(marks));
  if (count > 16) [[unlikely]] {
    storePlaces(out + 16, _mm512_maskz_extracti32x4_epi32(0xF, packed, 1), bases);
    storePlaces(out + 32, _mm512_maskz_extracti32x4_epi32(0xF, packed, 2), bases);
    storePlaces(out + 48, _mm512_maskz_extracti32x4_epi32(0xF, packed, 3), bases);
  }
  return out + count;
}

// The table of marksAvx512, and the places of a window.
struct Avx512Tables {
  constexpr Avx512Tables() {
    for (std::size_t i = 0; i < kMarkWindow; ++i) {
      stops[i] = static_cast<char>(isLineStop(static_cast<char>(i)) ? i : ~i);
      places[i] = static_cast<char>(i);
    }
  }
  alignas(kMarkWindow) char stops[kMarkWindow]{};
  alignas(kMarkWindow) char places[kMarkWindow]{};
};
constexpr Avx512Tables kAvx512Tables;

LOGSAN_AVX512 std::size_t listAvx512(const char* block, std::size_t from, std::size_t to,
                                     std::uint32_t* out) {
  const __m512i table = _mm512_load_si512(kAvx512Tables.stops);
  const __m512i places = _mm512_load_si512(kAvx512Tables.places);
  Part part(from, to);
  std::uint32_t* start = out;
  for (std::size_t w = 0; w < part.whole; ++w) {
    __m512i bytes = _mm512_loadu_si512(block + from + w * kMarkWindow);
    out = listAvx512Window(places, marksAvx512(table, bytes), part.baseOf(w), out);
  }
  if (part.tailSize != 0) {
    __m512i bytes = _mm512_maskz_loadu_epi8(part.tailBits(), block + part.tailAt);
    out = listAvx512Window(places, marksAvx512(table, bytes) & part.tailBits(),
                           static_cast<std::uint32_t>(part.tailAt), out);
  }
  return static_cast<std::size_t>(out - start);
}

#endif

using Lister = std::size_t (*)(const char*, std::size_t, std::size_t, std::uint32_t*);

Lister listerOf(MarkWidth width) {
#if defined(LOGSAN_X86_VECTORS)
  __builtin_cpu_init();
  bool scalarBits = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
  switch (width) {
  case MarkWidth::Plain:
    return &listPlain;
  case MarkWidth::Sse2:
    return &listSse2;
  case MarkWidth::Avx2:
    return scalarBits && __builtin_cpu_supports("avx2") ? &listAvx2 : nullptr;
  case MarkWidth::Avx512:
    return scalarBits && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2")
               ? &listAvx512
               : nullptr;
  case MarkWidth::Widest:
    break;
  }
  if (Lister widest = listerOf(MarkWidth::Avx512))
    return widest;
  if (Lister wide = listerOf(MarkWidth::Avx2))
    return wide;
  return &listSse2;
#else
  return width == MarkWidth::Plain || width == MarkWidth::Widest ? &listPlain : nullptr;
#endif
}

} // namespace

std::size_t listLineStops(const char* block, std::size_t from, std::size_t to,
                          std::uint32_t* positions) {
  static const Lister lister = listerOf(MarkWidth::Widest);
  return lister(block, from, to, positions);
}

std::optional<std::size_t> listLineStopsAt(MarkWidth width, const char* block, std::size_t from,
                                           std::size_t to, std::uint32_t* positions) {
  Lister lister = listerOf(width);
  if (!lister)
    return std::nullopt;
  return lister(block, from, to, positions);
}

} // namespace host
