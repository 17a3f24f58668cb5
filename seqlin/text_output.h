#pragma once

// The program's output: each line followed by CR LF on standard output.

#include "seqlin/buffered_writer.h"
#include "seqlin/line_sink.h"

#include "common/progress_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace seqlin {

// The bytes of an output line of `length` bytes.
constexpr std::size_t textLineSize(std::size_t length) {
  return length + 2;
}

// Writes the line and its CR LF at `to`, which has room for them.
inline void putTextLine(char* to, std::string_view line) {
  if (!line.empty())
    std::memcpy(to, line.data(), line.size());
  to[line.size()] = '\r';
  to[line.size() + 1] = '\n';
}

class TextOutput final : public LineSink {
public:
  // Gathers lines in a buffer of `bufferSize` bytes; `progress`, where
  // there is one, learns the bytes written.
  TextOutput(std::size_t bufferSize, rt::ProgressLine* progress);

  // Has the host set aside room for `bytes` more bytes of output, where the
  // output is a file.
  void reserve(std::uint64_t bytes);
  void put(std::string_view line) override;
  // Lines already in their output form, written from where they lie.
  void putText(std::string_view text) { writer_.writeThrough(text); }
  // Writes out what is still buffered; the output is complete only after it.
  void finish();

private:
  BufferedWriter writer_;
};

} // namespace seqlin
