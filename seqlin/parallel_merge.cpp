#include "parallel_merge.h"

#include "chunk_merge.h"
#include "ordered_blocks.h"

#include <algorithm>
#include <vector>

namespace seqlin {

namespace {

// The text of a part is about this large: small enough that the parts
// made ahead take little memory, large enough that finding their bounds
// costs little.
constexpr std::size_t kPartBytes = std::size_t{2} << 20;
constexpr std::size_t kMaxParts = 1 << 14;

// Lines of one part as text, into blocks handed over in order.
class BlockSink final : public LineSink {
public:
  BlockSink(OrderedBlocks& blocks, std::size_t part) : blocks_(blocks), part_(part) {}

  void put(std::string_view line) override {
    std::size_t size = textLineSize(line.size());
    if (block_.capacity - block_.size < size) {
      if (block_.size != 0)
        blocks_.hand(part_, std::move(block_));
      block_ = blocks_.take(size);
    }
    putTextLine(block_.bytes.get() + block_.size, line);
    block_.size += size;
  }

  void finish() {
    if (block_.size != 0)
      blocks_.hand(part_, std::move(block_));
    blocks_.finish(part_);
  }

private:
  OrderedBlocks& blocks_;
  std::size_t part_;
  Block block_;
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
                     TextOutput& out) {
  std::size_t bytes = 0;
  for (const Chunk* chunk : chunks)
    bytes += chunk->lineBytes() + textLineSize(0) * chunk->records().size();
  std::size_t parts = std::min(bytes / kPartBytes, kMaxParts);
  if (pool.threads() == 1 || parts < 2) {
    std::vector<ChunkRange> ranges;
    for (const Chunk* chunk : chunks)
      ranges.push_back(wholeChunk(*chunk));
    mergeRanges(ranges, from, out);
    return;
  }

  std::vector<Splitter> splitters = chooseSplitters(chunks, from, parts);
  parts = splitters.size() + 1;
  OrderedBlocks blocks(parts, pool.threads() + 3);
  StopParts stop(blocks, pool);
  for (std::size_t part = 0; part < parts; ++part) {
    pool.submit([&, part] {
      try {
        blocks.start(part);
        std::vector<ChunkRange> ranges;
        for (const Chunk* chunk : chunks) {
          ChunkRange range = wholeChunk(*chunk);
          if (part > 0)
            range.at = lowerBound(range, splitters[part - 1], from);
          if (part < splitters.size())
            range.end = lowerBound(range, splitters[part], from);
          if (range.at != range.end)
            ranges.push_back(range);
        }
        BlockSink sink(blocks, part);
        mergeRanges(ranges, from, sink);
        sink.finish();
      } catch (const PartsCancelled&) {
        // the writing ended early; its reason is on its way up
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
