#include "seqlin/parallel_merge.h"

#include "seqlin/chunk_merge.h"
#include "seqlin/ordered_blocks.h"

#include <algorithm>
#include <exception>

namespace seqlin {

namespace {

// Lines of one part as text, into blocks handed over in order. Once the
// taker gave up, the rest of the part goes nowhere: its lines are merged
// into the one block, which stays, so that the merge ends soon without a
// test for each line.
class BlockSink final : public LineSink {
public:
  BlockSink(OrderedBlocks& blocks, std::size_t part) : blocks_(blocks), part_(part) {}

  void put(std::string_view line) override {
    std::size_t size = textLineSize(line.size());
    if (size <= room()) {
      putTextLine(block_.bytes.get() + block_.size, line);
      block_.size += size;
      return;
    }
    handBlock();
    if (size > OrderedBlocks::kBlockSize / 2) {
      // A long line is written from where it lies, its line end after it.
      Block longLine{nullptr, 0, line};
      handOver(longLine);
      line = {};
      size = textLineSize(0);
    }
    if (!block_.bytes)
      block_ = blocks_.take();
    putTextLine(block_.bytes.get(), line);
    block_.size = size;
  }

  void finish() {
    handBlock();
    blocks_.finish(part_);
  }

private:
  std::size_t room() const { return block_.bytes ? OrderedBlocks::kBlockSize - block_.size : 0; }

  void handBlock() {
    if (block_.size != 0 && handOver(block_))
      block_ = {};
    block_.size = 0;
  }

  // False once the taker gave up: the block stays here.
  bool handOver(Block& block) {
    stopped_ = stopped_ || !blocks_.hand(part_, block);
    return !stopped_;
  }

  OrderedBlocks& blocks_;
  std::size_t part_;
  Block block_;
  bool stopped_ = false;
};

// Once the writing ends, normally or not, no part is made any more.
class StopParts {
public:
  StopParts(OrderedBlocks& blocks, WorkerPool& pool) : blocks_(blocks), pool_(pool) {}
  ~StopParts() {
    blocks_.cancel();
    pool_.wait();
  }
  StopParts(const StopParts&) = delete;
  StopParts& operator=(const StopParts&) = delete;

private:
  OrderedBlocks& blocks_;
  WorkerPool& pool_;
};

} // namespace

void writeMergedText(std::span<const Chunk* const> chunks, std::size_t from, WorkerPool& pool,
                     std::size_t memory, TextOutput& out) {
  MergeParts parts(chunks, from);
  std::size_t window =
      std::min<std::size_t>(pool.threads() + 3, memory / OrderedBlocks::kMemoryPerPart);
  if (pool.threads() == 1 || window < 2 || parts.count() == 1) {
    for (std::size_t part = 0; part < parts.count(); ++part)
      parts.merge(part, out);
    return;
  }

  OrderedBlocks blocks(parts.count(), window);
  StopParts stop(blocks, pool);
  for (std::size_t part = 0; part < parts.count(); ++part) {
    pool.submit([&, part] {
      // A part that the writing, which ended early, does not take any more
      // is not made; a maker's failure goes to the writing, which raises it.
      try {
        if (!blocks.start(part))
          return;
        BlockSink sink(blocks, part);
        parts.merge(part, sink);
        sink.finish();
      } catch (...) {
        blocks.fail(std::current_exception());
      }
    });
  }
  Block block;
  while (blocks.next(block)) {
    out.putText(block.view());
    blocks.recycle(std::move(block));
  }
}

} // namespace seqlin
