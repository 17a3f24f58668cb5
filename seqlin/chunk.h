#pragma once

// A chunk of lines in one block of memory: their bytes fill it from the
// front, their records from the back, so that a chunk costs its block and
// nothing more, whatever the lengths of its lines. A chunk may instead view
// its lines where they lie, in a file viewed in memory: then its records
// fill the block from the front, the rest of the block, where the bytes
// would go, stays untouched, and the pages of the file take its place; a
// chunk holds as many lines either way. One thread fills a chunk, then one
// sorts it, then any may read it.

#include "seqlin/record.h"

#include "common/host/machine.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace seqlin {

// Whether a chunk copies its lines into its block, or views them where they
// lie, which must stay so while the chunk holds them.
enum class Placement { Copy, View };

class Chunk {
public:
  explicit Chunk(std::size_t capacity);

  // The capacity of a chunk that holds this one line.
  static std::size_t capacityFor(std::size_t lineLength);

  // Takes the line, placed as asked, and keys its record from `keyFrom`
  // on; false, with nothing taken, when it does not fit, or when the chunk
  // holds lines placed the other way, or viewed lines too far from this
  // one. The key offset of a chunk only falls: when it does, the chunk
  // notes that its earlier records need their keys again.
  [[nodiscard]] bool add(std::string_view line, std::size_t keyFrom, Placement placement);

  bool empty() const { return count_ == 0; }
  std::size_t capacity() const { return block_.size(); }
  // The bytes of all its lines together.
  std::size_t lineBytes() const { return used_; }
  std::span<Record> records() { return {firstRecord(), count_}; }
  std::span<const Record> records() const { return {firstRecord(), count_}; }
  // Once sorted, the records are two sequences in byte order: the first
  // `firstRun` of them, and the rest.
  void setSortedRuns(std::size_t firstRun) { firstRun_ = firstRun; }
  std::array<std::span<const Record>, 2> sortedRuns() const {
    std::span<const Record> all = records();
    return {all.first(firstRun_), all.subspan(firstRun_)};
  }
  std::string_view line(const Record& record) const {
    return {base_ + record.offset, record.length == kLongLine ? longLength_ : record.length};
  }

  // Where the keys of the records begin: every line of the chunk has the
  // bytes before it in common with the other chunks it is merged with.
  std::size_t keyFrom() const { return keyFrom_; }
  // True when some records are keyed from a later offset than keyFrom.
  bool mixedKeys() const { return mixedKeys_; }
  // Keys every record from `from` on, which must not lie beyond keyFrom.
  void rekey(std::size_t from);

  // Has the host back slice `slice` of `slices` equal slices of the part
  // of the block that lines placed so will use, before the first line
  // comes: all of it for copied lines; for viewed lines its first quarter,
  // where the records of lines of a common length lie.
  void populate(std::size_t slice, std::size_t slices, Placement placement) {
    std::size_t used = placement == Placement::Copy ? block_.size() : block_.size() / 4;
    std::size_t size = (used + slices - 1) / slices;
    block_.populate(slice * size, size);
  }
  // Forgets the lines and keeps the block.
  void clear();

private:
  Record* recordsEnd() const;
  Record* firstRecord() const;

  host::LargeBlock block_;
  // Where the offsets of the records count from: the block, or the first
  // line viewed.
  const char* base_;
  Placement placement_ = Placement::Copy;
  std::size_t used_ = 0;  // line bytes at the front, or as many viewed
  std::size_t count_ = 0; // records at the back
  std::size_t firstRun_ = 0;
  std::size_t longLength_ = 0;
  std::size_t keyFrom_ = 0;
  bool mixedKeys_ = false;
};

// Byte order of a record of chunk `ca` and one of chunk `cb`, both keyed
// from `from`.
inline bool lineLess(const Chunk& ca, const Record& a, const Chunk& cb, const Record& b,
                     std::size_t from) {
  return recordLess(a, b, [&] { return tailLess(ca.line(a), cb.line(b), from); });
}

} // namespace seqlin
