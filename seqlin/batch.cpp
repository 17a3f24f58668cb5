#include "seqlin/batch.h"

#include "seqlin/chunk_merge.h"
#include "seqlin/chunk_sort.h"
#include "seqlin/common_lines.h"
#include "seqlin/parallel_merge.h"

#include <algorithm>
#include <limits>

namespace seqlin {

namespace {

// Chunks hold a quarter of the budget within these bounds: large enough
// that the merge of the chunks meets few of them, small enough that the
// last one is sorted soon after the input ends.
constexpr std::size_t kMinChunkCapacity = std::size_t{4} << 10;
constexpr std::size_t kMaxChunkCapacity = std::size_t{32} << 20;

// Chunks that the workers make ahead of the reading thread, each in
// slices that several workers populate at once.
constexpr std::size_t kChunksAhead = 2;
constexpr std::size_t kSlices = 4;

// Keys skip at most this much of a beginning that all lines share.
constexpr std::size_t kMaxSharedBeginning = 256;

} // namespace

Batch::Batch(std::size_t budget, unsigned threads)
    : budget_(budget), chunkCapacity_(std::clamp(budget / 4, kMinChunkCapacity, kMaxChunkCapacity)),
      pool_(threads) {}

std::unique_ptr<Chunk> Batch::newChunk(std::size_t capacity) {
  if (capacity == chunkCapacity_) {
    // A chunk being made is ready sooner than one made here.
    std::unique_lock lock(spareMutex_);
    spareReady_.wait(lock, [this] { return !spare_.empty() || making_.empty(); });
    if (!spare_.empty()) {
      std::unique_ptr<Chunk> chunk = std::move(spare_.back());
      spare_.pop_back();
      return chunk;
    }
  }
  if (capacity > room()) {
    if (!chunks_.empty())
      return nullptr;
    // An empty batch takes a line however long, in place of the spare
    // chunks.
    pool_.wait();
    memory_ -= spare_.size() * chunkCapacity_;
    spare_.clear();
  }
  memory_ += capacity;
  return std::make_unique<Chunk>(capacity);
}

std::size_t Batch::room() const {
  return budget_ - std::min(memory_, budget_);
}

void Batch::makeAhead() {
  if (pool_.threads() == 1)
    return;
  std::lock_guard lock(spareMutex_);
  if (spare_.size() + making_.size() >= kChunksAhead || chunkCapacity_ > room())
    return;
  memory_ += chunkCapacity_;
  // The job that ends the making finds room for the chunk.
  spare_.reserve(spare_.size() + making_.size() + 1);
  Making* making = making_
                       .emplace_back(std::make_unique<Making>(
                           Making{std::make_unique<Chunk>(chunkCapacity_), kSlices, placement_}))
                       .get();
  for (std::size_t slice = 0; slice < kSlices; ++slice) {
    pool_.submitUrgent([this, making, slice] {
      if (!readingEnded_)
        making->chunk->populate(slice, kSlices, making->placement);
      std::lock_guard made(spareMutex_);
      if (--making->slicesLeft != 0)
        return;
      spare_.push_back(std::move(making->chunk));
      std::erase_if(making_, [making](const auto& m) { return m.get() == making; });
      spareReady_.notify_one();
    });
  }
}

void Batch::begin(std::string_view line) {
  if (begun_)
    return;
  first_.assign(line.substr(0, kMaxSharedBeginning));
  shared_ = first_.size();
  begun_ = true;
}

void Batch::foresee(std::string_view first, std::string_view line) {
  begin(first);
  shared_ = sharedLength(first_, line, shared_);
}

bool Batch::add(std::string_view line, Placement placement) {
  begin(line);
  std::size_t shared = sharedLength(first_, line, shared_);
  placement_ = placement;
  if (filling_ && chunks_.back()->add(line, shared, placement)) {
    shared_ = shared;
    return true;
  }
  std::unique_ptr<Chunk> chunk =
      newChunk(std::max(chunkCapacity_, Chunk::capacityFor(line.size())));
  if (!chunk)
    return false;
  seal();
  chunks_.push_back(std::move(chunk));
  // Cannot fail: the new chunk holds at least a chunk for this line alone.
  static_cast<void>(chunks_.back()->add(line, shared, placement));
  makeAhead();
  shared_ = shared;
  filling_ = true;
  return true;
}

std::size_t Batch::addViewed(std::string_view text) {
  if (pool_.threads() == 1)
    return 0;
  // Parts of about a chunk's capacity, each ending after a CR LF. A part
  // begins a line when the part before it holds common lines only; where it
  // does not, the parts after it are not taken.
  std::vector<std::string_view> parts;
  for (std::string_view rest = text; !rest.empty();) {
    std::size_t end = rest.find("\r\n", std::min(chunkCapacity_, rest.size()));
    end = end == std::string_view::npos ? rest.size() : end + 2;
    // Lines that long are the only lines of their chunks.
    if (end >= std::numeric_limits<std::uint32_t>::max() / 2)
      return 0;
    parts.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  struct Count {
    std::size_t bytes = 0; // taken, line ends included
    std::size_t lines = 0;
  };
  std::vector<Count> counts(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    pool_.submit([&parts, &counts, i] {
      counts[i].bytes =
          takeCommonLines(parts[i], [&counts, i](std::string_view) { ++counts[i].lines; });
    });
  }
  pool_.wait();
  std::size_t taken = 0;
  std::size_t memory = 0;
  std::size_t used = 0;
  while (used < parts.size()) {
    const Count& count = counts[used];
    taken += count.bytes;
    memory += Chunk::capacityFor(count.bytes) + count.lines * sizeof(Record);
    if (count.bytes != parts[used++].size())
      break;
  }
  if (taken == 0 || memory > room())
    return 0;

  seal();
  filling_ = false;
  begin(text.substr(0, text.find("\r\n")));
  std::size_t firstNew = chunks_.size();
  for (std::size_t i = 0; i < used; ++i) {
    if (counts[i].lines == 0)
      continue;
    std::size_t capacity = Chunk::capacityFor(counts[i].bytes) + counts[i].lines * sizeof(Record);
    memory_ += capacity;
    Chunk* chunk = chunks_.emplace_back(std::make_unique<Chunk>(capacity)).get();
    std::string_view lines = parts[i].substr(0, counts[i].bytes);
    pool_.submit([this, chunk, lines] {
      std::size_t shared = shared_;
      static_cast<void>(takeCommonLines(lines, [&](std::string_view line) {
        shared = sharedLength(first_, line, shared);
        // Cannot fail: the chunk has room for these lines exactly.
        static_cast<void>(chunk->add(line, shared, Placement::View));
      }));
      if (chunk->mixedKeys())
        chunk->rekey(chunk->keyFrom());
      sortChunk(*chunk);
    });
  }
  pool_.wait();
  for (std::size_t i = firstNew; i < chunks_.size(); ++i)
    shared_ = std::min(shared_, chunks_[i]->keyFrom());
  placement_ = Placement::View;
  return taken;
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

std::vector<const Chunk*> Batch::sortedChunks() {
  seal();
  // Chunks still being made are not needed for this batch any more.
  readingEnded_ = true;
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
  return sorted;
}

void Batch::writeTo(LineSink& sink) {
  std::vector<const Chunk*> sorted = sortedChunks();
  MergeParts parts(sorted, shared_);
  for (std::size_t part = 0; part < parts.count(); ++part)
    parts.merge(part, sink);
}

void Batch::writeOutput(TextOutput& output, std::size_t outputMemory) {
  std::vector<const Chunk*> sorted = sortedChunks();
  // The output needs memory of its own; there is no next batch.
  memory_ -= spare_.size() * chunkCapacity_;
  spare_.clear();
  writeMergedText(sorted, shared_, pool_, outputMemory + room(), output);
}

void Batch::clear() {
  filling_ = false;
  pool_.wait();
  readingEnded_ = false;
  for (auto& chunk : chunks_) {
    // A chunk made for one long line is not kept for the next batch.
    if (chunk->capacity() == chunkCapacity_) {
      chunk->clear();
      spare_.push_back(std::move(chunk));
    } else {
      memory_ -= chunk->capacity();
    }
  }
  chunks_.clear();
  begun_ = false;
}

void Batch::release() {
  clear();
  spare_.clear();
  memory_ = 0;
}

} // namespace seqlin
