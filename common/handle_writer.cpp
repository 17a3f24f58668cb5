/*
 * Gathers small writes in a block and sends longer ones straight to the handle, flushing first so
 * that bytes keep their order.
 */
#include "common/handle_writer.h"

#include "common/host/file.h"

namespace rt {

host::HostError HandleWriter::hand(std::string_view bytes) {
  if (beforeWrite_)
    beforeWrite_();
  return host::writeAll(handle_, bytes);
}

host::HostError HandleWriter::flush() {
  if (block_.empty())
    return host::HostError::None;
  std::string_view bytes = block_.view();
  // Emptied before the write, so a failed write is not repeated; the view needs the bytes to stay
  // in place after the clear.
  block_.clear();
  return hand(bytes);
}

host::HostError HandleWriter::write(std::string_view text, std::string_view suffix) {
  if (block_.appendWithin(text, suffix))
    return host::HostError::None;
  if (host::HostError error = flush(); error != host::HostError::None)
    return error;
  if (block_.appendWithin(text, suffix))
    return host::HostError::None;
  // With room for 10 bytes, an 8-byte text and a 4-byte suffix get here and go out as two writes.
  if (host::HostError error = hand(text); error != host::HostError::None)
    return error;
  return suffix.empty() ? host::HostError::None : hand(suffix);
}

host::HostError HandleWriter::writeThrough(std::string_view bytes) {
  if (host::HostError error = flush(); error != host::HostError::None)
    return error;
  return bytes.empty() ? host::HostError::None : hand(bytes);
}

} // namespace rt
