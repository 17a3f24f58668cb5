#pragma once

// The lines held in memory at once, within the memory budget: chunks that
// are sorted by the worker threads as soon as they are full, while the
// next ones fill, then merged into one sequence. The workers also make
// the next chunks ahead, so that the reading thread does not wait for the
// host to back new memory.

#include "seqlin/chunk.h"
#include "seqlin/line_sink.h"
#include "seqlin/text_output.h"
#include "seqlin/worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace seqlin {

class Batch {
public:
  // `budget`: the bytes that the chunks may take together; `threads`:
  // the threads that sort, the caller's own included.
  Batch(std::size_t budget, unsigned threads);

  // Takes the line, copied or viewed where it lies. False, with nothing
  // taken, when the batch holds lines and this one would go beyond the
  // budget; an empty batch takes any line, however long.
  [[nodiscard]] bool add(std::string_view line, Placement placement);

  // Takes the common lines at the beginning of `text` (seqlin/common_lines.h),
  // viewed where they lie, which must stay so while the batch holds them:
  // the threads each take a part of them into a chunk of its own, and sort
  // it. Returns the bytes taken, their line ends included. None are taken
  // when they would go beyond the budget, or when there is no thread to
  // share the work with: the caller then adds them one by one.
  [[nodiscard]] std::size_t addViewed(std::string_view text);

  // A line that the batch will take later, such as the last line of a file
  // before its first: the keys of the lines start no later than where this
  // one parts from the batch's first line, so that few records need their
  // keys again when that beginning turns out shorter. `first` is the line
  // that the batch takes next.
  void foresee(std::string_view first, std::string_view line);

  bool empty() const { return chunks_.empty(); }
  // Every line in byte order, such as to a run file.
  void writeTo(LineSink& sink);
  // Every line in byte order as the program's output, merged by all
  // threads; the text waiting to be written takes what the budget has
  // left and `outputMemory` bytes more.
  void writeOutput(TextOutput& output, std::size_t outputMemory);
  // Forgets the lines but keeps the memory of the chunks for the next
  // batch.
  void clear();
  // Gives the memory back.
  void release();

private:
  // Hands the chunk being filled to the worker threads.
  void seal();
  // Begins the batch's first line and what all of its lines share, unless
  // the batch has begun.
  void begin(std::string_view line);
  // Every chunk, sorted and keyed from shared_.
  std::vector<const Chunk*> sortedChunks();
  // A chunk for a line that needs `capacity`, or null when the budget
  // has no room for it.
  std::unique_ptr<Chunk> newChunk(std::size_t capacity);
  // What the budget has left for more chunks.
  std::size_t room() const;
  // Has a worker make a chunk of the usual capacity ahead, when there is
  // a worker and room for it.
  void makeAhead();

  std::size_t budget_;
  std::size_t chunkCapacity_;
  std::size_t memory_ = 0; // capacity of every chunk: in use, spare or being made
  // The beginning of the batch's first line, and how much of it every
  // line of the batch shares: the keys skip that much.
  std::string first_;
  std::size_t shared_ = 0;
  bool begun_ = false;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  bool filling_ = false;                  // the last chunk is still being filled
  Placement placement_ = Placement::Copy; // of the last line taken
  // Chunks of the usual capacity, not in use: kept from an earlier batch
  // or made ahead, and those that workers are making, slice by slice.
  struct Making {
    std::unique_ptr<Chunk> chunk;
    std::size_t slicesLeft;
    Placement placement;
  };
  std::mutex spareMutex_;
  std::condition_variable spareReady_;
  std::vector<std::unique_ptr<Chunk>> spare_;
  std::vector<std::unique_ptr<Making>> making_;
  // Set once the batch takes no more lines: chunks being made are then
  // left unpopulated.
  std::atomic<bool> readingEnded_ = false;
  // Last, so that its threads have ended before any chunk goes away.
  WorkerPool pool_;
};

} // namespace seqlin
