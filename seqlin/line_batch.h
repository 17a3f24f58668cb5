#pragma once

// The lines held in memory at once: their bytes in large arenas, and one
// compact record per line that the sort moves around. No line costs an
// allocation of its own.

#include "line_order.h"
#include "line_sink.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace seqlin {

class LineBatch {
public:
  // `budget`: the bytes that lines and their records may take together.
  explicit LineBatch(std::size_t budget);

  // Copies the line in. False, with nothing taken, when the batch holds
  // lines and this one would go beyond the budget; an empty batch takes
  // any line, however long.
  bool add(std::string_view line);

  bool empty() const { return records_.empty(); }
  void sort();
  // Every line in the current order.
  void writeTo(LineSink& sink) const;
  // Forgets the lines but keeps the arenas for the next batch.
  void clear();
  // Gives the memory back.
  void release();

private:
  struct Arena {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
  };
  char* room(std::size_t size);

  std::size_t budget_;
  std::size_t used_ = 0; // line bytes and records
  std::vector<KeyedLine> records_;
  std::vector<Arena> arenas_;
  std::size_t arena_ = 0; // the arena being filled
  std::size_t fill_ = 0;  // bytes used in it
};

} // namespace seqlin
