#pragma once

// Run files: the sorted lines of one batch, or of a merge of runs, in a
// temporary file, each line as its length (7 bits a byte, low bits first,
// the high bit set on every byte but the last) followed by its bytes. The
// length is stored because a line may hold any byte but NUL and Ctrl-Z, CR
// and LF included. A run has no name: it is read back through the handle
// it was written through.

#include "seqlin/buffered_writer.h"
#include "seqlin/line_sink.h"
#include "seqlin/temp_files.h"

#include "common/host/file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace seqlin {

struct Run {
  host::FileHandle file; // at its beginning once written
  std::uint64_t bytes = 0;
};

// Writes a new run file through a buffer of `bufferSize` bytes.
class RunWriter final : public LineSink {
public:
  RunWriter(TempFiles& files, std::size_t bufferSize);

  void put(std::string_view line) override;
  // Writes out the rest; the run, ready to be read.
  Run finish();

private:
  std::string directory_;
  host::FileHandle file_;
  BufferedWriter writer_;
  std::uint64_t bytes_ = 0;
};

// Reads a run from its beginning through a buffer of `bufferSize` bytes;
// `directory` is named in messages.
class RunReader {
public:
  RunReader(Run& run, std::size_t bufferSize, const std::string& directory);

  // The next line, a view that stays valid until the next call; false at
  // the end of the run.
  [[nodiscard]] bool next(std::string_view& line);

private:
  [[nodiscard]] bool fill(); // false at the end of the file
  std::size_t length();      // reads the length of the next line

  host::NativeHandle file_;
  const std::string& directory_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::string assembled_;
};

} // namespace seqlin
