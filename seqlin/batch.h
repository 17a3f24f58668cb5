#pragma once

// The lines held in memory at once, within the memory budget: chunks that
// are sorted by the worker threads as soon as they are full, while the
// next ones fill, then merged into one sequence.

#include "chunk.h"
#include "line_sink.h"
#include "worker_pool.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace seqlin {

class Batch {
public:
  // `budget`: the bytes that the chunks may take together; `threads`:
  // the threads that sort, the caller's own included.
  Batch(std::size_t budget, unsigned threads);

  // Copies the line in. False, with nothing taken, when the batch holds
  // lines and this one would go beyond the budget; an empty batch takes
  // any line, however long.
  bool add(std::string_view line);

  bool empty() const { return chunks_.empty(); }
  // Every line in byte order.
  void writeTo(LineSink& sink);
  // Forgets the lines but keeps the memory of the chunks for the next
  // batch.
  void clear();
  // Gives the memory back.
  void release();

private:
  // Hands the chunk being filled to the worker threads.
  void seal();
  std::unique_ptr<Chunk> newChunk(std::size_t capacity);

  std::size_t budget_;
  std::size_t chunkCapacity_;
  std::size_t held_ = 0; // capacity of the chunks in use
  // The beginning of the batch's first line, and how much of it every
  // line of the batch shares: the keys skip that much.
  std::string first_;
  std::size_t shared_ = 0;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  bool filling_ = false; // the last chunk is still being filled
  std::vector<std::unique_ptr<Chunk>> spare_;
  // Last, so that its threads have ended before any chunk goes away.
  WorkerPool pool_;
};

} // namespace seqlin
