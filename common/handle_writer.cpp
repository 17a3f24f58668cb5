/*
 * Gathers small writes in a block and flushes it before larger ones go out directly, which keeps
 * the bytes in call order.
 */
#include "common/handle_writer.h"

#include "common/host/file.h"

namespace rt {

host::Result<void> HandleWriter::hand(std::string_view bytes) {
  if (beforeWrite_)
    beforeWrite_();
  RETURN_IF_ERROR(host::writeAll(handle_, bytes));
  handed_ += bytes.size();
  return {};
}

host::Result<void> HandleWriter::flush() {
  if (block_.empty())
    return {};
  std::string_view bytes = block_.view();
  // Emptied before the write, so a later flush does not repeat the bytes of a failed one; the view
  // relies on clear() leaving them in place.
  block_.clear();
  return hand(bytes);
}

host::Result<void> HandleWriter::write(std::string_view text, std::string_view suffix) {
  if (block_.appendWithin(text, suffix))
    return {};
  RETURN_IF_ERROR(flush());
  if (block_.appendWithin(text, suffix))
    return {};
  RETURN_IF_ERROR(hand(text));
  if (suffix.empty())
    return {};
  return hand(suffix);
}

host::Result<void> HandleWriter::writeThrough(std::string_view bytes) {
  RETURN_IF_ERROR(flush());
  if (bytes.empty())
    return {};
  return hand(bytes);
}

} // namespace rt
