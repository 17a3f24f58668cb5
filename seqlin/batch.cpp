#include "batch.h"

#include "chunk_merge.h"
#include "chunk_sort.h"

#include <algorithm>

namespace seqlin {

namespace {

// Chunks hold a quarter of the budget within these bounds: large enough
// that the merge of the chunks meets few of them, small enough that the
// last one is sorted soon after the input ends.
constexpr std::size_t kMinChunkCapacity = std::size_t{4} << 10;
constexpr std::size_t kMaxChunkCapacity = std::size_t{32} << 20;

// Keys skip at most this much of a beginning that all lines share.
constexpr std::size_t kMaxSharedBeginning = 256;

} // namespace

Batch::Batch(std::size_t budget, unsigned threads)
    : budget_(budget), chunkCapacity_(std::clamp(budget / 4, kMinChunkCapacity, kMaxChunkCapacity)),
      pool_(threads) {}

std::unique_ptr<Chunk> Batch::newChunk(std::size_t capacity) {
  held_ += capacity;
  if (capacity == chunkCapacity_ && !spare_.empty()) {
    std::unique_ptr<Chunk> chunk = std::move(spare_.back());
    spare_.pop_back();
    return chunk;
  }
  return std::make_unique<Chunk>(capacity);
}

bool Batch::add(std::string_view line) {
  if (chunks_.empty()) {
    first_.assign(line.substr(0, kMaxSharedBeginning));
    shared_ = first_.size();
  }
  std::size_t shared = sharedLength(first_, line, shared_);
  if (filling_ && chunks_.back()->add(line, shared)) {
    shared_ = shared;
    return true;
  }
  std::size_t capacity = std::max(chunkCapacity_, Chunk::capacityFor(line.size()));
  if (!chunks_.empty() && capacity > budget_ - std::min(held_, budget_))
    return false;
  seal();
  chunks_.push_back(newChunk(capacity));
  chunks_.back()->add(line, shared);
  shared_ = shared;
  filling_ = true;
  return true;
}

void Batch::seal() {
  if (!filling_)
    return;
  filling_ = false;
  Chunk* chunk = chunks_.back().get();
  pool_.submit([chunk] {
    if (chunk->mixedKeys())
      chunk->rekey(chunk->keyFrom());
    sortChunk(*chunk);
  });
}

void Batch::writeTo(LineSink& sink) {
  seal();
  pool_.wait();
  // Chunks merge on keys from the same offset: the beginning that every
  // line of the batch shares. Rekeying a sorted chunk keeps it sorted.
  std::vector<const Chunk*> sorted;
  for (const auto& chunk : chunks_) {
    sorted.push_back(chunk.get());
    if (chunk->keyFrom() != shared_)
      pool_.submit([chunk = chunk.get(), this] { chunk->rekey(shared_); });
  }
  pool_.wait();
  mergeChunks(sorted, sink);
}

void Batch::clear() {
  filling_ = false;
  pool_.wait();
  for (auto& chunk : chunks_) {
    // A chunk made for one long line is not kept for the next batch.
    if (chunk->capacity() == chunkCapacity_) {
      chunk->clear();
      spare_.push_back(std::move(chunk));
    }
  }
  chunks_.clear();
  held_ = 0;
}

void Batch::release() {
  clear();
  spare_.clear();
}

} // namespace seqlin
