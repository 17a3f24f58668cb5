#pragma once

// Bytes written to one host handle through a block: gathered until the
// block is full, then handed to the host with one write; a text longer than
// the block goes out from where it lies. The one writer of the tools onto a
// host handle, for an output channel and for the sorter's output and run
// files. Every write is checked and its failure given back.

#include "common/byte_buffer.h"
#include "common/host/handle.h"
#include "common/host/result.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rt {

class HandleWriter {
public:
  // Called before each write to the host, which may wait.
  using BeforeWrite = void (*)();

  HandleWriter() = default;
  HandleWriter(host::NativeHandle handle, std::size_t blockSize, BeforeWrite beforeWrite = nullptr)
      : handle_(handle), beforeWrite_(beforeWrite), block_(blockSize) {}

  // The block, to gather bytes in place (ByteBuffer::appendWithin and
  // extendWithin); what it holds goes out with the next flush.
  ByteBuffer& block() { return block_; }
  // A block of at least `blockSize` bytes from now on; what it holds stays.
  void enlarge(std::size_t blockSize) { block_.reserve(blockSize); }

  // Writes out what the block holds.
  host::Result<void> flush();
  // Gathers `text` and then `suffix`, writing the block out first when
  // they do not fit; what does not fit into an empty block goes out as it
  // is.
  host::Result<void> write(std::string_view text, std::string_view suffix = {});
  // Writes out what the block holds, then `bytes` from where they lie.
  host::Result<void> writeThrough(std::string_view bytes);
  // The bytes that the host has taken so far.
  std::uint64_t handed() const { return handed_; }

private:
  host::Result<void> hand(std::string_view bytes);

  host::NativeHandle handle_ = host::kInvalidHandle;
  BeforeWrite beforeWrite_ = nullptr;
  ByteBuffer block_;
  std::uint64_t handed_ = 0;
};

} // namespace rt
