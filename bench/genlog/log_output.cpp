#include "bench/genlog/log_output.h"

#include "bench/genlog/failure.h"
#include "bench/genlog/log_line.h"

#include <limits>
#include <numeric>
#include <utility>

namespace genlog {

namespace {
constexpr std::size_t kBlock = std::size_t{8} << 20;
// Mixed into the seed of the log, so that the order of the lines does not
// follow the numbers that made them.
constexpr std::uint64_t kShuffleSalt = 0x5D1C3A7B9E2F4601ULL;
} // namespace

Output::Output(const std::string& path, std::uint64_t size,
               std::optional<std::uint64_t> shuffleSeed)
    : path_(path), capacity_(shuffleSeed ? static_cast<std::size_t>(size) : kBlock) {
  if (shuffleSeed) {
    if (size > std::numeric_limits<std::size_t>::max() - kMaxLine)
      fail("the size is too large to shuffle in memory");
    shuffler_.emplace(*shuffleSeed ^ kShuffleSalt);
  }
  buffer_.reset(new char[capacity_ + kMaxLine]);
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_)
    fail("cannot create " + path);
  // Output goes out in large blocks, or line by line when shuffled.
  if (std::setvbuf(file_, nullptr, shuffler_ ? _IOFBF : _IONBF, shuffler_ ? kBlock : 0) != 0)
    fail("cannot set up the output buffer of " + path);
}

Output::~Output() {
  if (file_)
    std::fclose(file_);
}

char* Output::tail() {
  if (!shuffler_ && used_ >= capacity_)
    flush();
  return buffer_.get() + used_;
}

void Output::commit(std::size_t bytes) {
  if (shuffler_)
    lineStarts_.push_back(used_);
  used_ += bytes;
}

void Output::close() {
  if (shuffler_)
    writeShuffled();
  else
    flush();
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0)
    fail("cannot write " + path_);
}

void Output::flush() {
  write(buffer_.get(), used_);
  used_ = 0;
}

// Fisher-Yates over the line numbers, then the lines in that order.
void Output::writeShuffled() {
  const std::size_t lines = lineStarts_.size();
  if (lines > std::numeric_limits<std::uint32_t>::max())
    fail("too many lines to shuffle");
  std::vector<std::uint32_t> order(lines);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  for (std::size_t i = lines; i > 1; --i)
    std::swap(order[i - 1], order[shuffler_->below(static_cast<std::uint32_t>(i))]);
  // A line ends where the next one in the buffer starts.
  lineStarts_.push_back(used_);
  for (std::uint32_t line : order)
    write(buffer_.get() + lineStarts_[line], lineStarts_[line + 1] - lineStarts_[line]);
}

void Output::write(const char* bytes, std::size_t count) {
  if (count != 0 && std::fwrite(bytes, 1, count, file_) != count)
    fail("cannot write " + path_);
}

} // namespace genlog
