#include "logsan/fingerprint.h"

#include <array>
#include <random>

// The hash functions are compiled into this file, so that the hash of a
// piece, which runs for every line, is inlined into its callers here.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace logsan {

namespace {

// The secret of this run: made from fresh random bytes, so that it differs
// from run to run and no file outside the process can know it.
class Secret {
public:
  Secret() {
    std::random_device source;
    std::array<std::uint32_t, 8> seed{};
    for (std::uint32_t& word : seed)
      word = source();
    // Fails only for a secret buffer below the minimum size.
    static_cast<void>(XXH3_generateSecret(bytes_.data(), bytes_.size(), seed.data(), sizeof seed));
  }
  const void* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

private:
  std::array<unsigned char, 192> bytes_{};
};

const Secret& secret() {
  static const Secret instance;
  return instance;
}

} // namespace

std::uint64_t pieceHash(std::string_view piece) {
  const Secret& key = secret();
  return XXH3_64bits_withSecret(piece.data(), piece.size(), key.data(), key.size());
}

struct ByteDigest::State {
  XXH3_state_t xxh;
};

ByteDigest::ByteDigest() : state_(std::make_unique<State>()) {
  const Secret& key = secret();
  // Fails only for a secret below the minimum size.
  static_cast<void>(XXH3_64bits_reset_withSecret(&state_->xxh, key.data(), key.size()));
}

ByteDigest::~ByteDigest() = default;

void ByteDigest::add(std::string_view bytes) {
  size_ += static_cast<std::int64_t>(bytes.size());
  // Fails only for a null state or null bytes of a non-zero length.
  static_cast<void>(XXH3_64bits_update(&state_->xxh, bytes.data(), bytes.size()));
}

Digest ByteDigest::value() const {
  return {size_, XXH3_64bits_digest(&state_->xxh)};
}

} // namespace logsan
