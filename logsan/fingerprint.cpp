#include "logsan/fingerprint.h"

#include <cstring>
#include <random>

namespace logsan {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;

std::uint64_t secretKey() {
  static const std::uint64_t key = [] {
    std::random_device source;
    return (static_cast<std::uint64_t>(source()) << 32) ^ source();
  }();
  return key;
}

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

std::uint64_t load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t rotate(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

} // namespace

// The two halves of the 128-bit product, folded into one word: every bit
// of either factor reaches many bits of the result.
std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  __extension__ using Wide = unsigned __int128;
  Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

std::uint64_t load32(const char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Each 16 bytes are folded on their own, keyed by where they stand, so that
// the products of a piece do not wait for each other. The last bytes are
// read as the last 16 (or fewer) of the piece, overlapping bytes already
// taken; the size, which the hash also takes, tells such pieces apart.
std::uint64_t pieceHash(std::string_view piece) {
  const std::uint64_t key = secretKey();
  const char* p = piece.data();
  const std::size_t size = piece.size();
  const char* end = p + size;
  std::uint64_t sum = key ^ (size * kPrime3);
  std::uint64_t where = key;
  for (; end - p > 16; p += 16) {
    where += kPrime1;
    sum += fold(load(p) ^ where, load(p + 8) ^ kPrime2);
  }
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  if (size >= 16) {
    first = load(end - 16);
    second = load(end - 8);
  } else if (size >= 8) {
    first = load(p);
    second = load(end - 8);
  } else if (size >= 4) {
    first = load32(p);
    second = load32(end - 4);
  } else if (size > 0) {
    first = static_cast<unsigned char>(p[0]) |
            static_cast<std::uint64_t>(static_cast<unsigned char>(p[size / 2])) << 8 |
            static_cast<std::uint64_t>(static_cast<unsigned char>(p[size - 1])) << 16;
  }
  sum += fold(first ^ where ^ kPrime3, second ^ kPrime2);
  return fold(sum ^ kPrime1, key ^ kPrime2);
}

ByteDigest::ByteDigest() {
  std::uint64_t key = secretKey();
  lanes_[0] = key + kPrime1 + kPrime2;
  lanes_[1] = key + kPrime2;
  lanes_[2] = key;
  lanes_[3] = key - kPrime1;
}

void ByteDigest::stripe(const char* bytes) {
  for (std::size_t lane = 0; lane < 4; ++lane)
    lanes_[lane] = rotate(lanes_[lane] + load(bytes + 8 * lane) * kPrime2, 31) * kPrime1;
}

void ByteDigest::add(std::string_view bytes) {
  size_ += static_cast<std::int64_t>(bytes.size());
  if (held_ != 0) {
    std::size_t take = std::min(kStripe - held_, bytes.size());
    std::memcpy(pending_ + held_, bytes.data(), take);
    held_ += take;
    bytes.remove_prefix(take);
    if (held_ < kStripe)
      return;
    stripe(pending_);
    held_ = 0;
  }
  while (bytes.size() >= kStripe) {
    stripe(bytes.data());
    bytes.remove_prefix(kStripe);
  }
  if (!bytes.empty())
    std::memcpy(pending_, bytes.data(), bytes.size());
  held_ = bytes.size();
}

Digest ByteDigest::value() const {
  std::uint64_t h =
      rotate(lanes_[0], 1) + rotate(lanes_[1], 7) + rotate(lanes_[2], 12) + rotate(lanes_[3], 18);
  for (std::uint64_t lane : lanes_)
    h = mix(h ^ lane);
  h = mix(h ^ static_cast<std::uint64_t>(size_));
  std::size_t i = 0;
  for (; i + 8 <= held_; i += 8)
    h = mix(h ^ load(pending_ + i));
  std::uint64_t tail = 0;
  if (i < held_)
    std::memcpy(&tail, pending_ + i, held_ - i);
  return {size_, mix(h ^ tail)};
}

} // namespace logsan
