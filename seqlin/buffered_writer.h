#pragma once

// seqlin's writer onto a host handle: the tools' writer (one host write per
// full block), with a break request looked at before each block and every
// failure thrown with `action` as the message.

#include "common/handle_writer.h"
#include "common/host/handle.h"
#include "common/progress_line.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace seqlin {

class BufferedWriter {
public:
  // `progress`, where there is one, learns the bytes handed to the host.
  BufferedWriter(host::NativeHandle handle, std::size_t capacity, std::string action,
                 rt::ProgressLine* progress = nullptr);

  void write(std::string_view bytes);
  // Room for `size` bytes at the end of the block, which count as written;
  // the caller fills them at once. Null when they would not fit into the
  // empty block.
  char* room(std::size_t size) {
    if (char* at = writer_.block().extendWithin(size))
      return at;
    return roomAfterFlush(size);
  }
  // Writes out what the block holds, then `bytes` from where they lie.
  void writeThrough(std::string_view bytes);
  // Writes out what the block holds.
  void flush();

private:
  char* roomAfterFlush(std::size_t size);
  void check(const host::Result<void>& written) const;

  rt::HandleWriter writer_;
  std::string action_;
  rt::ProgressLine* progress_;
};

} // namespace seqlin
