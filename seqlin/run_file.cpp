#include "seqlin/run_file.h"

#include "seqlin/failure.h"

#include <algorithm>
#include <cstdint>

namespace seqlin {

namespace {

constexpr std::size_t kRunBlockSize = std::size_t{256} << 10;

std::string writeAction(const std::string& path) {
  return "Fehler beim Schreiben der tempor\x84ren Datei " + path;
}

std::string readAction(const std::string& path) {
  return "Fehler beim Lesen der tempor\x84ren Datei " + path;
}

host::FileHandle created(TempFiles& files, std::string& path) {
  host::FileHandle file;
  path = files.create(file);
  return file;
}

} // namespace

RunWriter::RunWriter(TempFiles& files)
    : file_(created(files, path_)), writer_(file_.native(), kRunBlockSize, writeAction(path_)) {}

void RunWriter::put(std::string_view line) {
  char length[10];
  std::size_t n = 0;
  std::uint64_t rest = line.size();
  do {
    auto byte = static_cast<unsigned char>(rest & 0x7F);
    rest >>= 7;
    if (rest != 0)
      byte |= 0x80;
    length[n++] = static_cast<char>(byte);
  } while (rest != 0);
  writer_.write({length, n});
  writer_.write(line);
}

std::string RunWriter::finish() {
  writer_.flush();
  if (host::HostError error = file_.close(); error != host::HostError::None)
    fail(writeAction(path_), error);
  return path_;
}

RunReader::RunReader(std::string path)
    : path_(std::move(path)), buffer_(std::make_unique_for_overwrite<char[]>(kRunBlockSize)) {
  if (host::HostError error = host::openExisting(path_, host::Access::Read, file_);
      error != host::HostError::None)
    fail(readAction(path_), error);
}

bool RunReader::fill() {
  pos_ = 0;
  end_ = 0;
  if (host::HostError error = host::readSome(file_.native(), {buffer_.get(), kRunBlockSize}, end_);
      error != host::HostError::None)
    fail(readAction(path_), error);
  return end_ != 0;
}

std::size_t RunReader::length() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    // A file that ends inside a length, or a length beyond 64 bits, is damaged.
    if ((pos_ == end_ && !fill()) || shift > 63)
      fail(readAction(path_), host::HostError::IoError);
    auto byte = static_cast<unsigned char>(buffer_[pos_++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0)
      return static_cast<std::size_t>(value);
  }
}

bool RunReader::next(std::string_view& line) {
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
      fail(readAction(path_), host::HostError::IoError);
    std::size_t take = std::min(size - assembled_.size(), end_);
    assembled_.append(buffer_.get(), take);
    pos_ = take;
  }
  line = assembled_;
  return true;
}

} // namespace seqlin
