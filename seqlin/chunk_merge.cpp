#include "seqlin/chunk_merge.h"

#include "seqlin/loser_tree.h"

#include <algorithm>

namespace seqlin {

namespace {

// Lines of a part together are about this long: small enough that the
// parts made ahead by threads take little memory, large enough that
// finding their bounds costs little.
constexpr std::size_t kPartBytes = std::size_t{2} << 20;
constexpr std::size_t kMaxParts = 1 << 14;
// Samples taken for each part keep the parts near their mean size.
constexpr std::size_t kSamplesPerPart = 8;
// The lines that the merge fetches ahead of the one being put, shared out
// among its ranges, and the bytes of a cache line. Memory takes about as
// long to answer as the merge takes to put a hundred lines: the lines of
// one or two ranges, which come one after another from each, are fetched
// far ahead; those of many ranges, each of which comes only now and then,
// less far, so that the fetched lines stay in the cache until they are
// put.
constexpr std::size_t kLinesFetchedAhead = 128;
constexpr std::size_t kMostFetchedAhead = 64;
constexpr std::size_t kLeastFetchedAhead = 4;
constexpr std::size_t kCacheLine = 64;

} // namespace

MergeParts::MergeParts(std::span<const Chunk* const> chunks, std::size_t from)
    : chunks_(chunks), from_(from) {
  std::size_t bytes = 0;
  for (const Chunk* chunk : chunks_)
    bytes += chunk->lineBytes() + chunk->records().size();
  std::size_t parts = std::min(bytes / kPartBytes, kMaxParts);
  if (parts > 1)
    chooseSplitters(parts);
}

void MergeParts::chooseSplitters(std::size_t parts) {
  std::size_t total = 0;
  for (const Chunk* chunk : chunks_)
    total += chunk->records().size();
  std::size_t step = std::max<std::size_t>(1, total / (kSamplesPerPart * parts));
  std::vector<Splitter> samples;
  for (const Chunk* chunk : chunks_) {
    std::span<const Record> records = chunk->records();
    for (std::size_t i = step / 2; i < records.size(); i += step)
      samples.push_back({chunk, &records[i]});
  }
  std::sort(samples.begin(), samples.end(), [this](const Splitter& a, const Splitter& b) {
    return lineLess(*a.chunk, *a.record, *b.chunk, *b.record, from_);
  });
  for (std::size_t i = 1; i < parts && !samples.empty(); ++i)
    splitters_.push_back(samples[i * samples.size() / parts]);
}

const Record* MergeParts::lowerBound(const Range& range, const Splitter& splitter) const {
  auto before = [&](const Record& record) {
    return lineLess(*range.chunk, record, *splitter.chunk, *splitter.record, from_);
  };
  // Most chunks lie wholly on one side of a splitter.
  if (range.at == range.end || !before(*range.at))
    return range.at;
  if (before(range.end[-1]))
    return range.end;
  return std::partition_point(range.at, range.end, before);
}

void MergeParts::merge(std::size_t part, LineSink& out) const {
  std::vector<Range> ranges;
  for (const Chunk* chunk : chunks_) {
    for (std::span<const Record> records : chunk->sortedRuns()) {
      Range range{chunk, records.data(), records.data() + records.size()};
      if (part > 0)
        range.at = lowerBound(range, splitters_[part - 1]);
      if (part < splitters_.size())
        range.end = lowerBound(range, splitters_[part]);
      if (range.at != range.end)
        ranges.push_back(range);
    }
  }
  mergeRanges(ranges, out);
}

void MergeParts::mergeRanges(std::span<Range> ranges, LineSink& out) const {
  if (ranges.empty())
    return;
  auto less = [&](std::size_t i, std::size_t j) {
    const Range& a = ranges[i];
    const Range& b = ranges[j];
    if (a.at == a.end)
      return false;
    if (b.at == b.end)
      return true;
    return lineLess(*a.chunk, *a.at, *b.chunk, *b.at, from_);
  };
  LoserTree tree(ranges.size(), less);
  auto fetchAhead = static_cast<std::ptrdiff_t>(
      std::clamp(kLinesFetchedAhead / ranges.size(), kLeastFetchedAhead, kMostFetchedAhead));
  for (;;) {
    Range& next = ranges[tree.winner()];
    if (next.at == next.end)
      return;
    out.put(next.chunk->line(*next.at));
    // A line some places on in the same range is fetched, the beginning
    // of a common line's length, while the others are compared and put.
    if (++next.at != next.end) {
      const Record* ahead = std::min(next.at + fetchAhead, next.end - 1);
      std::string_view line = next.chunk->line(*ahead);
      __builtin_prefetch(line.data());
      __builtin_prefetch(line.data() + kCacheLine);
    }
    tree.replay();
  }
}

} // namespace seqlin
