#pragma once

// The hashes by which a repair recognises lines and files. They are keyed
// with a secret drawn once per run, so that no file can be made up in
// advance to pass for another.

#include <cstdint>
#include <memory>
#include <string_view>

namespace logsan {

// A hash of one piece of a line.
std::uint64_t pieceHash(std::string_view piece);

// The size and hash of a stream of bytes.
struct Digest {
  std::int64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const Digest&) const = default;
};

// Hashes a stream of bytes handed over in parts of any size: the digest
// depends on the bytes alone, not on where the parts begin.
class ByteDigest {
public:
  ByteDigest();
  ~ByteDigest();
  ByteDigest(const ByteDigest&) = delete;
  ByteDigest& operator=(const ByteDigest&) = delete;
  void add(std::string_view bytes);
  Digest value() const;

private:
  struct State;
  std::unique_ptr<State> state_;
  std::int64_t size_ = 0;
};

} // namespace logsan
