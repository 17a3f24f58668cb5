#include "chunk_merge.h"

#include "loser_tree.h"

#include <vector>

namespace seqlin {

namespace {

struct Cursor {
  const Record* at;
  const Record* end;
  const Chunk* chunk;
};

} // namespace

void mergeChunks(std::span<const Chunk* const> chunks, LineSink& out) {
  if (chunks.empty())
    return;
  std::vector<Cursor> cursors;
  cursors.reserve(chunks.size());
  for (const Chunk* chunk : chunks)
    cursors.push_back(
        {chunk->records().data(), chunk->records().data() + chunk->records().size(), chunk});
  std::size_t from = chunks.front()->keyFrom();
  auto less = [&](std::size_t i, std::size_t j) {
    const Cursor& a = cursors[i];
    const Cursor& b = cursors[j];
    if (a.at == a.end)
      return false;
    if (b.at == b.end)
      return true;
    return recordLess(*a.at, *b.at,
                      [&] { return tailLess(a.chunk->line(*a.at), b.chunk->line(*b.at), from); });
  };
  LoserTree tree(cursors.size(), less);
  for (;;) {
    Cursor& next = cursors[tree.winner()];
    if (next.at == next.end)
      return;
    out.put(next.chunk->line(*next.at));
    // The line after it is fetched while the others are compared and put.
    if (++next.at != next.end)
      __builtin_prefetch(next.chunk->line(*next.at).data());
    tree.replay();
  }
}

} // namespace seqlin
