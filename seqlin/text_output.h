#pragma once

// The program's output: each line followed by CR LF on standard output.

#include "buffered_writer.h"
#include "line_sink.h"

namespace seqlin {

class TextOutput final : public LineSink {
public:
  TextOutput();

  void put(std::string_view line) override;
  // Writes out what is still buffered; the output is complete only after it.
  void finish();

private:
  BufferedWriter writer_;
};

} // namespace seqlin
