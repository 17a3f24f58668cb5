#pragma once

// Output made by several threads at once in numbered parts and taken by
// one thread in the order of the parts. Each part is a sequence of blocks
// of bytes. What waits is bounded: a part starts only within a window of
// parts after the one being taken, and holds only a few blocks that are
// not taken yet.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace seqlin {

// Bytes of its own, or bytes it only points to, such as a long line that
// stays where it is until the taker has written it.
struct Block {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view borrowed;

  std::string_view view() const { return bytes ? std::string_view{bytes.get(), size} : borrowed; }
};

class OrderedBlocks {
public:
  // The bytes of the blocks of its own that a block holds, and the
  // memory that one part of the window may take at most.
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  static constexpr std::size_t kBlocksHeld = 4;
  static constexpr std::size_t kMemoryPerPart = (kBlocksHeld + 1) * kBlockSize;

  // `window`: parts that may be made ahead of the one being taken, itself
  // included.
  OrderedBlocks(std::size_t parts, std::size_t window);

  // The maker's side: waits until `part` may start, then gives empty
  // blocks of kBlockSize bytes and hands blocks over in order, and ends
  // the part. Once the taker gave up, start and hand give false: the part
  // is not to be made, and a block handed stays with its maker.
  [[nodiscard]] bool start(std::size_t part);
  Block take();
  [[nodiscard]] bool hand(std::size_t part, Block& block);
  void finish(std::size_t part);

  // The taker's side: the next block in the order of the parts, or false
  // after the last; then the block back for reuse.
  [[nodiscard]] bool next(Block& block);
  void recycle(Block block);
  // Makes every waiting and later start and hand of the makers give false.
  void cancel();
  // A maker failed with `failure`: the taker's next call throws it.
  void fail(std::exception_ptr failure);

private:
  struct Part {
    std::deque<Block> blocks;
    bool finished = false;
  };

  // The maker of a part waits on the slot of its number modulo the
  // window: the parts within the window never share one.
  std::condition_variable& slot(std::size_t part) { return slots_[part % window_]; }

  std::mutex mutex_;
  std::vector<std::condition_variable> slots_;
  std::condition_variable takerWakes_;
  bool takerWaits_ = false;
  std::vector<Part> parts_;
  std::size_t window_;
  std::size_t current_ = 0; // the part being taken
  bool cancelled_ = false;
  std::exception_ptr failure_;
  std::vector<Block> free_;
};

} // namespace seqlin
