#include "chunk_merge.h"

#include "loser_tree.h"

#include <algorithm>

namespace seqlin {

ChunkRange wholeChunk(const Chunk& chunk) {
  std::span<const Record> records = chunk.records();
  return {&chunk, records.data(), records.data() + records.size()};
}

void mergeRanges(std::span<ChunkRange> ranges, std::size_t from, LineSink& out) {
  if (ranges.empty())
    return;
  auto less = [&](std::size_t i, std::size_t j) {
    const ChunkRange& a = ranges[i];
    const ChunkRange& b = ranges[j];
    if (a.at == a.end)
      return false;
    if (b.at == b.end)
      return true;
    return lineLess(*a.chunk, *a.at, *b.chunk, *b.at, from);
  };
  LoserTree tree(ranges.size(), less);
  for (;;) {
    ChunkRange& next = ranges[tree.winner()];
    if (next.at == next.end)
      return;
    out.put(next.chunk->line(*next.at));
    // The line after it is fetched while the others are compared and put.
    if (++next.at != next.end)
      __builtin_prefetch(next.chunk->line(*next.at).data());
    tree.replay();
  }
}

std::vector<Splitter> chooseSplitters(std::span<const Chunk* const> chunks, std::size_t from,
                                      std::size_t parts) {
  // Eight samples a part keep the parts near their mean size.
  std::size_t total = 0;
  for (const Chunk* chunk : chunks)
    total += chunk->records().size();
  std::size_t step = std::max<std::size_t>(1, total / (8 * parts));
  std::vector<Splitter> samples;
  for (const Chunk* chunk : chunks) {
    std::span<const Record> records = chunk->records();
    for (std::size_t i = step / 2; i < records.size(); i += step)
      samples.push_back({chunk, &records[i]});
  }
  std::sort(samples.begin(), samples.end(), [from](const Splitter& a, const Splitter& b) {
    return lineLess(*a.chunk, *a.record, *b.chunk, *b.record, from);
  });
  std::vector<Splitter> splitters;
  for (std::size_t i = 1; i < parts && !samples.empty(); ++i)
    splitters.push_back(samples[i * samples.size() / parts]);
  return splitters;
}

const Record* lowerBound(const ChunkRange& range, const Splitter& splitter, std::size_t from) {
  return std::partition_point(range.at, range.end, [&](const Record& record) {
    return lineLess(*range.chunk, record, *splitter.chunk, *splitter.record, from);
  });
}

} // namespace seqlin
