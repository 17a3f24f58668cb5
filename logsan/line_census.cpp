#include "line_census.h"

#include "line_reader.h"
#include "number_text.h"

#include <cstring>
#include <limits>
#include <memory>

namespace logsan {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

// A line reader over a file that it opens itself.
class FileLines {
public:
  explicit FileLines(const std::string& path) {
    if (host::openExisting(host::resolveName(path), host::Access::Read, file_) ==
        host::HostError::None)
      reader_ = std::make_unique<rt::LineReader>(file_.native(), kBlockSize);
  }
  bool isOpen() const { return reader_ != nullptr; }
  // Next line; false at the end. `failed` is set on a read error.
  bool next(std::string_view& line, bool& failed) {
    auto status = reader_->readLine(line, kNoLimit);
    failed = status == rt::LineReader::Status::HostFailure;
    return status == rt::LineReader::Status::Line;
  }

private:
  host::FileHandle file_;
  std::unique_ptr<rt::LineReader> reader_;
};

} // namespace

std::uint64_t lineHash(std::string_view line) {
  std::uint64_t h = mix(line.size() + 0x9e3779b97f4a7c15ull);
  std::size_t i = 0;
  for (; i + 8 <= line.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + i, 8);
    h = mix(h ^ word);
  }
  std::uint64_t tail = 0;
  if (i < line.size())
    std::memcpy(&tail, line.data() + i, line.size() - i);
  return mix(h ^ tail ^ (static_cast<std::uint64_t>(line.size() - i) << 56));
}

bool takeCensus(const std::string& path, Census& census) {
  FileLines lines(path);
  if (!lines.isOpen())
    return false;
  census = Census{};
  std::string previous;
  std::string_view line;
  bool failed = false;
  while (lines.next(line, failed)) {
    ++census.lines;
    census.fingerprint += lineHash(line);
    if (census.lines > 1 && rt::compareText(line, previous) < 0)
      census.sorted = false;
    previous.assign(line);
  }
  return !failed;
}

bool isWithoutRepeats(const std::string& sorted, const std::string& filtered) {
  FileLines source(sorted);
  FileLines result(filtered);
  if (!source.isOpen() || !result.isOpen())
    return false;
  std::int64_t expectedBytes = 0;
  std::string previous;
  bool first = true;
  std::string_view line;
  std::string_view kept;
  bool failed = false;
  while (source.next(line, failed)) {
    if (!first && rt::compareText(line, previous) == 0)
      continue;
    first = false;
    bool resultFailed = false;
    if (!result.next(kept, resultFailed) || rt::compareText(kept, line) != 0)
      return false;
    expectedBytes += static_cast<std::int64_t>(line.size()) + 2;
    previous.assign(line);
  }
  if (failed)
    return false;
  bool resultFailed = false;
  if (result.next(kept, resultFailed) || resultFailed)
    return false;
  // Equal lines are not enough: each must end in CR LF, with nothing else
  // in the file.
  host::FileStamp stamp;
  return host::stampOf(host::resolveName(filtered), stamp) == host::HostError::None &&
         stamp.size == expectedBytes;
}

bool sameContent(const std::string& a, const std::string& b) {
  host::FileHandle fa;
  host::FileHandle fb;
  if (host::openExisting(host::resolveName(a), host::Access::Read, fa) != host::HostError::None ||
      host::openExisting(host::resolveName(b), host::Access::Read, fb) != host::HostError::None)
    return false;
  auto bufferA = std::make_unique<char[]>(kBlockSize);
  auto bufferB = std::make_unique<char[]>(kBlockSize);
  for (;;) {
    std::size_t gotA = 0;
    std::size_t gotB = 0;
    // Fill both blocks fully so that short reads do not misalign them.
    auto fill = [](int handle, char* buffer, std::size_t& got) {
      while (got < kBlockSize) {
        std::size_t n = 0;
        if (host::readSome(handle, {buffer + got, kBlockSize - got}, n) != host::HostError::None)
          return false;
        if (n == 0)
          break;
        got += n;
      }
      return true;
    };
    if (!fill(fa.native(), bufferA.get(), gotA) || !fill(fb.native(), bufferB.get(), gotB))
      return false;
    if (gotA != gotB || std::memcmp(bufferA.get(), bufferB.get(), gotA) != 0)
      return false;
    if (gotA == 0)
      return true;
  }
}

} // namespace logsan
