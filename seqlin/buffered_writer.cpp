/*
 * Sends writes, flushes and write-throughs to the wrapped writer and puts each result through one
 * check, which throws on failure and otherwise reports progress.
 */
#include "seqlin/buffered_writer.h"

#include "seqlin/failure.h"

#include "common/program_end.h"

namespace seqlin {

BufferedWriter::BufferedWriter(host::NativeHandle handle, std::size_t capacity, std::string action,
                               rt::ProgressLine* progress)
    : writer_(handle, capacity, &rt::raiseBreakIfRequested), action_(std::move(action)),
      progress_(progress) {}

void BufferedWriter::check(const host::Result<void>& written) const {
  if (!written)
    fail(action_, written.error());
  if (progress_)
    progress_->advance(writer_.handed());
}

void BufferedWriter::write(std::string_view bytes) {
  check(writer_.write(bytes));
}

char* BufferedWriter::roomAfterFlush(std::size_t size) {
  // With a capacity of 4096, 4096 bytes fit once the flush empties the block; 4097 give null
  // before it, leaving the pending bytes in place.
  if (size > writer_.block().capacity())
    return nullptr;
  flush();
  return writer_.block().extendWithin(size);
}

void BufferedWriter::writeThrough(std::string_view bytes) {
  check(writer_.writeThrough(bytes));
}

void BufferedWriter::flush() {
  check(writer_.flush());
}

} // namespace seqlin
