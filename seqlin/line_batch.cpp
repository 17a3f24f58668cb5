#include "line_batch.h"

#include "line_sort.h"

#include <algorithm>
#include <cstring>

namespace seqlin {

namespace {

// Arenas are this large, or the budget when that is smaller; a longer line
// gets an arena of its own size.
constexpr std::size_t kArenaSize = std::size_t{16} << 20;

} // namespace

LineBatch::LineBatch(std::size_t budget) : budget_(budget) {}

char* LineBatch::room(std::size_t size) {
  while (arena_ < arenas_.size()) {
    Arena& current = arenas_[arena_];
    if (current.capacity - fill_ >= size) {
      char* at = current.bytes.get() + fill_;
      fill_ += size;
      return at;
    }
    ++arena_;
    fill_ = 0;
  }
  std::size_t capacity = std::max(size, std::min(kArenaSize, budget_));
  arenas_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity});
  arena_ = arenas_.size() - 1;
  fill_ = size;
  return arenas_.back().bytes.get();
}

bool LineBatch::add(std::string_view line) {
  std::size_t cost = line.size() + sizeof(KeyedLine);
  if (!records_.empty() && cost > budget_ - std::min(used_, budget_))
    return false;
  used_ += cost;
  const char* bytes = nullptr;
  if (!line.empty()) {
    char* at = room(line.size());
    std::memcpy(at, line.data(), line.size());
    bytes = at;
  }
  records_.push_back(keyed({bytes, line.size()}));
  return true;
}

void LineBatch::sort() {
  sortLines(records_);
}

void LineBatch::writeTo(LineSink& sink) const {
  for (const KeyedLine& record : records_)
    sink.put(record.line);
}

void LineBatch::clear() {
  // An arena made for one long line is not kept for the next batch.
  std::erase_if(arenas_,
                [&](const Arena& a) { return a.capacity > std::min(kArenaSize, budget_); });
  records_.clear();
  used_ = 0;
  arena_ = 0;
  fill_ = 0;
}

void LineBatch::release() {
  clear();
  records_.shrink_to_fit();
  arenas_.clear();
}

} // namespace seqlin
