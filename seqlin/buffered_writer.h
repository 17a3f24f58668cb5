#pragma once

// Writes bytes to a host handle through one large buffer, one host write
// per full buffer. Every write is checked; a failure throws with `action`
// as the message. A break request is looked at before each block.

#include "common/host/handle.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace seqlin {

class BufferedWriter {
public:
  BufferedWriter(host::NativeHandle handle, std::size_t capacity, std::string action);

  void write(std::string_view bytes);
  // Room for `size` bytes at the end of the buffer, which count as
  // written; the caller fills them at once. Null when they would not fit
  // into the empty buffer.
  char* room(std::size_t size);
  // Writes out what the buffer holds, then `bytes` from where they lie.
  void writeThrough(std::string_view bytes);
  // Writes out what the buffer holds.
  void flush();

private:
  void writeBlock(std::string_view block);

  host::NativeHandle handle_;
  std::size_t capacity_;
  std::string action_;
  std::unique_ptr<char[]> buffer_;
  std::size_t held_ = 0;
};

} // namespace seqlin
