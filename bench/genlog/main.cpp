// genlog: writes a large synthetic log for the benchmarks.
//
//   genlog [--merged | --regressions=N | --no-duplicates] [--shuffled] OUTPUT SIZE [SEED]
//
// Every line ends with CR LF and starts with a 19-byte stamp
// "YYYY-MM-DD HH:MM:SS", followed by host, service, pid, level and a text
// with numbers. The file holds whole lines only and is at most SIZE bytes
// long, short of it by less than one line. The same arguments give the
// same bytes.
//
// SIZE is a number of bytes, or a number followed by K, M or G (also k, m,
// g) for that many KiB, MiB or GiB.
//
// The plain shape: the stamps never fall, and about a third of the lines
// repeat the line right before them (none with --no-duplicates); no other
// two neighbouring lines are equal. --regressions=N sets the clock back N
// times, spread evenly over the file, so that exactly N lines carry a stamp
// smaller than the stamp of the line before.
//
// --merged: a log merged from two copies of itself. The stamps of new lines
// rise, and 30 % of the lines repeat, byte for byte, one of the 64 lines
// before them, so that their stamps mostly step back: about a quarter of
// all lines is smaller in stamp than the line before (about 2.9 million in
// 1 GiB, 11.8 million lines).
//
// --shuffled: the same lines as without it, in an order drawn from SEED.

#include "bench/genlog/failure.h"
#include "bench/genlog/log_line.h"
#include "bench/genlog/log_output.h"
#include "bench/genlog/random.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace genlog {

namespace {

[[noreturn]] void usage() {
  std::fputs("usage: genlog [--merged | --regressions=N | --no-duplicates] [--shuffled] OUTPUT "
             "SIZE [SEED]\n",
             stderr);
  std::exit(2);
}

bool parseNumber(std::string_view text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// A number of bytes, optionally followed by K, M or G (powers of 1024, in
// either case); nothing for any other text or a value beyond 64 bits.
std::optional<std::uint64_t> parseSize(std::string_view text) {
  unsigned shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
    case 'K':
    case 'k':
      shift = 10;
      break;
    case 'M':
    case 'm':
      shift = 20;
      break;
    case 'G':
    case 'g':
      shift = 30;
      break;
    default:
      break;
    }
  }
  if (shift != 0)
    text.remove_suffix(1);
  std::uint64_t value = 0;
  if (!parseNumber(text, value) || value > (UINT64_MAX >> shift))
    return std::nullopt;
  return value << shift;
}

struct Options {
  std::string output;
  std::uint64_t size = 0;
  std::uint64_t seed = 1;
  std::uint64_t regressions = 0;
  bool duplicates = true;
  bool merged = false;
  bool shuffled = false;
};

Options parse(int argc, char** argv) {
  Options options;
  int positional = 0;
  bool plainOption = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--no-duplicates") {
      options.duplicates = false;
      plainOption = true;
    } else if (arg.starts_with("--regressions=")) {
      if (!parseNumber(arg.substr(14), options.regressions))
        usage();
      plainOption = true;
    } else if (arg == "--merged") {
      options.merged = true;
    } else if (arg == "--shuffled") {
      options.shuffled = true;
    } else if (arg.starts_with("--")) {
      usage();
    } else if (positional == 0) {
      options.output = arg;
      ++positional;
    } else if (positional == 1) {
      std::optional<std::uint64_t> size = parseSize(arg);
      if (!size)
        usage();
      options.size = *size;
      ++positional;
    } else if (positional == 2) {
      if (!parseNumber(arg, options.seed))
        usage();
      ++positional;
    } else {
      usage();
    }
  }
  if (positional < 2 || (options.merged && plainOption))
    usage();
  return options;
}

void writePlain(const Options& options, Random& rng, Output& out) {
  LineMaker maker(rng);
  std::uint64_t written = 0;
  std::uint64_t regressionsDone = 0;
  // The byte offset past which the next regression is due.
  auto regressionAt = [&](std::uint64_t k) {
    return options.size / (options.regressions + 1) * (k + 1);
  };
  std::uint64_t nextRegression = options.regressions ? regressionAt(0) : UINT64_MAX;

  char previous[kMaxLine];
  std::size_t previousSize = 0;
  for (;;) {
    bool regression = written >= nextRegression && written != 0;
    char* at = out.tail();
    std::size_t size =
        maker.write(at, regression ? LineMaker::Clock::StepsBack : LineMaker::Clock::Ahead);
    // A line equal to the one before by chance is made anew, so that
    // repetitions come only from the copies below.
    if (size == previousSize && std::memcmp(at, previous, size) == 0)
      continue;
    if (written + size > options.size)
      break;
    out.commit(size);
    written += size;
    if (regression) {
      ++regressionsDone;
      nextRegression =
          regressionsDone < options.regressions ? regressionAt(regressionsDone) : UINT64_MAX;
    }
    std::memcpy(previous, at, size);
    previousSize = size;

    // Half of the lines get one copy right after them: a third of all lines
    // then repeat the line before.
    if (options.duplicates && rng.chance(128)) {
      if (written + size > options.size)
        break;
      std::memcpy(out.tail(), previous, size);
      out.commit(size);
      written += size;
    }
  }
  if (regressionsDone < options.regressions)
    fail("only " + std::to_string(regressionsDone) + " regressions fit into the size");
}

// The last lines written, newest first.
class RecentLines {
public:
  static constexpr std::uint32_t kCount = 64;

  std::uint32_t size() const { return size_; }
  // back(0) is the newest line, back(size() - 1) the oldest kept.
  std::string_view back(std::uint32_t k) const {
    std::uint32_t slot = (newest_ + kCount - k) % kCount;
    return std::string_view(lines_[slot], sizes_[slot]);
  }
  void push(const char* line, std::size_t size) {
    newest_ = (newest_ + 1) % kCount;
    std::memcpy(lines_[newest_], line, size);
    sizes_[newest_] = size;
    if (size_ < kCount)
      ++size_;
  }

private:
  char lines_[kCount][kMaxLine];
  std::size_t sizes_[kCount] = {};
  std::uint32_t newest_ = 0;
  std::uint32_t size_ = 0;
};

void writeMerged(const Options& options, Random& rng, Output& out) {
  LineMaker maker(rng);
  auto recent = std::make_unique<RecentLines>();
  std::uint64_t written = 0;
  for (;;) {
    char* at = out.tail();
    std::size_t size;
    if (recent->size() != 0 && rng.below(10) < 3) {
      std::string_view copy = recent->back(rng.below(recent->size()));
      std::memcpy(at, copy.data(), copy.size());
      size = copy.size();
    } else {
      // A new line never equals the line right before it by chance.
      do
        size = maker.write(at, LineMaker::Clock::Ahead);
      while (recent->size() != 0 && recent->back(0) == std::string_view(at, size));
    }
    if (written + size > options.size)
      break;
    out.commit(size);
    written += size;
    recent->push(at, size);
  }
}

void generate(const Options& options) {
  Random rng(options.seed);
  Output out(options.output, options.size,
             options.shuffled ? std::optional<std::uint64_t>(options.seed) : std::nullopt);
  if (options.merged)
    writeMerged(options, rng, out);
  else
    writePlain(options, rng, out);
  out.close();
}

} // namespace

} // namespace genlog

int main(int argc, char** argv) {
  genlog::generate(genlog::parse(argc, argv));
  return 0;
}
