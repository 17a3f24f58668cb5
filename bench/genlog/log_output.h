#pragma once

// The output file of the generator. Lines are formatted in place, in a
// buffer that the output owns, and committed one at a time. Written as
// they come, the lines go out in blocks of several MiB; shuffled, the
// output holds the whole file and writes its lines in an order drawn from
// a seed of its own, so the same log comes out as the same permutation.

#include "bench/genlog/random.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace genlog {

class Output {
public:
  // `size` is the most bytes the file will hold; `shuffleSeed` asks for
  // the lines in random order.
  Output(const std::string& path, std::uint64_t size, std::optional<std::uint64_t> shuffleSeed);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Room for one more line of up to kMaxLine bytes.
  char* tail();
  // The line at tail() is complete and `bytes` long.
  void commit(std::size_t bytes);
  // Writes what is left and closes the file; every failure ends the program.
  void close();

private:
  void flush();
  void writeShuffled();
  void write(const char* bytes, std::size_t count);

  std::string path_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::optional<Random> shuffler_;
  std::vector<std::size_t> lineStarts_; // shuffled output only
  std::FILE* file_ = nullptr;
};

} // namespace genlog
