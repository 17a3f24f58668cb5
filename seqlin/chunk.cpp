#include "seqlin/chunk.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace seqlin {

namespace {

constexpr std::size_t recordAreaEnd(std::size_t capacity) {
  return capacity / alignof(Record) * alignof(Record);
}

} // namespace

Chunk::Chunk(std::size_t capacity) : block_(capacity), base_(block_.data()) {}

std::size_t Chunk::capacityFor(std::size_t lineLength) {
  return lineLength + sizeof(Record) + alignof(Record);
}

Record* Chunk::recordsEnd() const {
  // The block starts on a page, aligned for any record.
  return static_cast<Record*>(static_cast<void*>(block_.data() + recordAreaEnd(block_.size())));
}

Record* Chunk::firstRecord() const {
  if (placement_ == Placement::View)
    return static_cast<Record*>(static_cast<void*>(block_.data()));
  return recordsEnd() - count_;
}

bool Chunk::add(std::string_view line, std::size_t keyFrom, Placement placement) {
  std::size_t records = (count_ + 1) * sizeof(Record);
  std::size_t end = recordAreaEnd(block_.size());
  if (records + used_ > end || line.size() > end - records - used_)
    return false;
  // Offsets are 32 bits wide; a line too long for its length field is the
  // only line of its chunk.
  bool longLine = line.size() >= kLongLine;
  if (used_ > std::numeric_limits<std::uint32_t>::max() || (longLine && count_ != 0))
    return false;
  if (count_ != 0 && placement != placement_)
    return false;
  std::size_t offset = used_;
  if (placement == Placement::View) {
    if (count_ == 0)
      base_ = line.data();
    // Lines viewed in one file follow each other, a line end apart.
    auto at = reinterpret_cast<std::uintptr_t>(line.data());
    auto base = reinterpret_cast<std::uintptr_t>(base_);
    if (at < base || at - base > std::numeric_limits<std::uint32_t>::max())
      return false;
    offset = static_cast<std::size_t>(at - base);
  } else if (!line.empty()) {
    std::memcpy(block_.data() + used_, line.data(), line.size());
  }
  placement_ = placement;
  if (count_ == 0)
    keyFrom_ = keyFrom;
  else if (keyFrom != keyFrom_)
    mixedKeys_ = true;
  keyFrom_ = keyFrom;
  // Viewed lines have their records from the front of the block on.
  Record* slot = placement == Placement::View ? firstRecord() + count_ : recordsEnd() - count_ - 1;
  ++count_;
  Record* record =
      new (slot) Record{0, 0, static_cast<std::uint32_t>(offset),
                        longLine ? kLongLine : static_cast<std::uint32_t>(line.size())};
  setKey(*record, line, keyFrom);
  if (longLine)
    longLength_ = line.size();
  used_ += line.size();
  return true;
}

void Chunk::rekey(std::size_t from) {
  for (Record& record : records())
    setKey(record, line(record), from);
  keyFrom_ = from;
  mixedKeys_ = false;
}

void Chunk::clear() {
  base_ = block_.data();
  placement_ = Placement::Copy;
  used_ = 0;
  count_ = 0;
  firstRun_ = 0;
  longLength_ = 0;
  keyFrom_ = 0;
  mixedKeys_ = false;
}

} // namespace seqlin
