#include "seqlin/chunk.h"

#include <cstring>
#include <limits>
#include <new>

namespace seqlin {

namespace {

constexpr std::size_t recordAreaEnd(std::size_t capacity) {
  return capacity / alignof(Record) * alignof(Record);
}

} // namespace

Chunk::Chunk(std::size_t capacity) : block_(capacity) {}

std::size_t Chunk::capacityFor(std::size_t lineLength) {
  return lineLength + sizeof(Record) + alignof(Record);
}

Record* Chunk::recordsEnd() const {
  // The block starts on a page, aligned for any record.
  return static_cast<Record*>(static_cast<void*>(block_.data() + recordAreaEnd(block_.size())));
}

bool Chunk::add(std::string_view line, std::size_t keyFrom) {
  std::size_t records = (count_ + 1) * sizeof(Record);
  std::size_t end = recordAreaEnd(block_.size());
  if (records + used_ > end || line.size() > end - records - used_)
    return false;
  // Offsets are 32 bits wide; a line too long for its length field is the
  // only line of its chunk.
  bool longLine = line.size() >= kLongLine;
  if (used_ > std::numeric_limits<std::uint32_t>::max() || (longLine && count_ != 0))
    return false;
  if (!line.empty())
    std::memcpy(block_.data() + used_, line.data(), line.size());
  if (count_ == 0)
    keyFrom_ = keyFrom;
  else if (keyFrom != keyFrom_)
    mixedKeys_ = true;
  keyFrom_ = keyFrom;
  ++count_;
  Record* record = new (recordsEnd() - count_)
      Record{0, 0, static_cast<std::uint32_t>(used_),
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
  used_ = 0;
  count_ = 0;
  longLength_ = 0;
  keyFrom_ = 0;
  mixedKeys_ = false;
}

} // namespace seqlin
