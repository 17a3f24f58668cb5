/*
 * Every host error that the handle writer returns goes through one check, which ends the call by
 * throwing.
 */
#include "seqlin/buffered_writer.h"

#include "seqlin/failure.h"

namespace seqlin {

BufferedWriter::BufferedWriter(host::NativeHandle handle, std::size_t capacity, std::string action)
    : writer_(handle, capacity, &checkBreak), action_(std::move(action)) {}

void BufferedWriter::check(host::HostError error) const {
  if (error != host::HostError::None)
    fail(action_, error);
}

void BufferedWriter::write(std::string_view bytes) {
  check(writer_.write(bytes));
}

char* BufferedWriter::room(std::size_t size) {
  if (char* at = writer_.block().extendWithin(size))
    return at;
  // Decided before the flush: with 90 of 100 bytes filled, a request for 200 gives null and leaves
  // the 90 waiting, while one for 20 writes them out first.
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
