/*
 * Lines go out through a buffer, each as its length and its bytes, and come back through the same
 * handle. The writer flushes and then seeks to the beginning, because the reader starts wherever
 * the handle stands. The reader hands out views into its own buffer and copies a line together
 * only when the buffer does not hold all of it. Host errors and damaged files end in fail() with a
 * message that names the directory.
 */
#include "seqlin/run_file.h"

#include "seqlin/failure.h"

#include <algorithm>
#include <cstdint>

namespace seqlin {

namespace {

std::string writeAction(const std::string& directory) {
  return "Fehler beim Schreiben einer tempor\x84ren Datei in " + directory;
}

std::string readAction(const std::string& directory) {
  return "Fehler beim Lesen einer tempor\x84ren Datei in " + directory;
}

} // namespace

RunWriter::RunWriter(TempFiles& files, std::size_t bufferSize)
    : directory_(files.directory()), file_(files.create()),
      writer_(file_.native(), bufferSize, writeAction(directory_)) {}

void RunWriter::put(std::string_view line) {
  char length[10];
  std::size_t n = 0;
  std::uint64_t rest = line.size();
  // Runs at least once, so an empty line is stored as a single zero byte. A length of 300 becomes
  // 0xAC 0x02: its low 7 bits with the high bit set, then the remaining 2.
  do {
    auto byte = static_cast<unsigned char>(rest & 0x7F);
    rest >>= 7;
    if (rest != 0)
      byte |= 0x80;
    length[n++] = static_cast<char>(byte);
  } while (rest != 0);
  writer_.write({length, n});
  writer_.write(line);
  bytes_ += n + line.size();
}

Run RunWriter::finish() {
  writer_.flush();
  if (host::Result<void> rewound = host::seekTo(file_.native(), 0); !rewound)
    fail(writeAction(directory_), rewound.error());
  return {std::move(file_), bytes_};
}

// Keeps the native handle and a reference to `directory`, so the run and that string must outlive
// the reader.
RunReader::RunReader(Run& run, std::size_t bufferSize, const std::string& directory)
    : file_(run.file.native()), directory_(directory), bufferSize_(bufferSize),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {}

// Overwrites the buffer, so callers first use up or copy what it still holds.
bool RunReader::fill() {
  pos_ = 0;
  end_ = 0;
  host::Result<std::size_t> got = host::readSome(file_, {buffer_.get(), bufferSize_});
  if (!got)
    fail(readAction(directory_), got.error());
  end_ = *got;
  return end_ != 0;
}

std::size_t RunReader::length() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    // A file that ends inside a length, or a length beyond 64 bits, is damaged.
    if ((pos_ == end_ && !fill()) || shift > 63)
      fail(readAction(directory_), host::ErrorKind::IoError);
    auto byte = static_cast<unsigned char>(buffer_[pos_++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0)
      return static_cast<std::size_t>(value);
  }
}

bool RunReader::next(std::string_view& line) {
  // Only here, between two lines, is the end of the file the normal end of the run.
  if (pos_ == end_ && !fill())
    return false;
  std::size_t size = length();
  if (end_ - pos_ >= size) {
    line = {buffer_.get() + pos_, size};
    pos_ += size;
    return true;
  }
  assembled_.assign(buffer_.get() + pos_, end_ - pos_);
  while (assembled_.size() < size) {
    if (!fill())
      fail(readAction(directory_), host::ErrorKind::IoError);
    std::size_t take = std::min(size - assembled_.size(), end_);
    assembled_.append(buffer_.get(), take);
    // What follows the line in the buffer is left for the next call: with 4 of 10 bytes copied and
    // 8 newly read, 6 are taken and 2 remain.
    pos_ = take;
  }
  line = assembled_;
  return true;
}

} // namespace seqlin
