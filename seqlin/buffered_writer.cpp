#include "seqlin/buffered_writer.h"

#include "common/host/file.h"
#include "seqlin/failure.h"

#include <cstring>

namespace seqlin {

BufferedWriter::BufferedWriter(host::NativeHandle handle, std::size_t capacity, std::string action)
    : handle_(handle), capacity_(capacity), action_(std::move(action)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity)) {}

void BufferedWriter::write(std::string_view bytes) {
  if (bytes.size() > capacity_ - held_) {
    flush();
    // What does not fit into an empty buffer goes out as it is.
    if (bytes.size() >= capacity_) {
      writeBlock(bytes);
      return;
    }
  }
  if (bytes.empty())
    return; // the bytes of an empty line may be no address at all
  std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
  held_ += bytes.size();
}

char* BufferedWriter::room(std::size_t size) {
  if (size > capacity_ - held_) {
    if (size > capacity_)
      return nullptr;
    flush();
  }
  char* at = buffer_.get() + held_;
  held_ += size;
  return at;
}

void BufferedWriter::writeThrough(std::string_view bytes) {
  flush();
  if (!bytes.empty())
    writeBlock(bytes);
}

void BufferedWriter::flush() {
  if (held_ == 0)
    return;
  writeBlock({buffer_.get(), held_});
  held_ = 0;
}

void BufferedWriter::writeBlock(std::string_view block) {
  checkBreak();
  if (host::HostError error = host::writeAll(handle_, block); error != host::HostError::None)
    fail(action_, error);
}

} // namespace seqlin
