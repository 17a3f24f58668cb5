#pragma once

// Run files: the sorted lines of one batch in a temporary file, each line
// as its length (7 bits a byte, low bits first, the high bit set on every
// byte but the last) followed by its bytes. The length is stored because a
// line may hold any byte but NUL and Ctrl-Z, CR and LF included.

#include "seqlin/buffered_writer.h"
#include "seqlin/line_sink.h"
#include "seqlin/temp_files.h"

#include "common/host/file.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace seqlin {

// Writes a new run file.
class RunWriter final : public LineSink {
public:
  explicit RunWriter(TempFiles& files);

  void put(std::string_view line) override;
  // Writes out the rest and closes the file; returns its path.
  std::string finish();

private:
  std::string path_; // set while file_ is made
  host::FileHandle file_;
  BufferedWriter writer_;
};

// Reads a run file from its beginning.
class RunReader {
public:
  explicit RunReader(std::string path);

  // The next line, a view that stays valid until the next call; false at
  // the end of the file.
  [[nodiscard]] bool next(std::string_view& line);

private:
  [[nodiscard]] bool fill(); // false at the end of the file
  std::size_t length();      // reads the length of the next line

  std::string path_;
  host::FileHandle file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::string assembled_;
};

} // namespace seqlin
