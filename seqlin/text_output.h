#pragma once

// The program's output: each line followed by CR LF on standard output.

#include "seqlin/buffered_writer.h"
#include "seqlin/line_sink.h"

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
  TextOutput();

  void put(std::string_view line) override;
  // Lines already in their output form.
  void putText(std::string_view text) { writer_.write(text); }
  // Writes out what is still buffered; the output is complete only after it.
  void finish();

private:
  BufferedWriter writer_;
};

} // namespace seqlin
