// genlog: writes a large synthetic log for the benchmarks.
//
//   genlog [--regressions=N] [--no-duplicates] OUTPUT SIZE [SEED]
//
// Every line ends with CR LF and starts with a 19-byte stamp
// "YYYY-MM-DD HH:MM:SS" that never falls, followed by a message with host,
// service, pid, level and a text with numbers. About a third of the lines
// repeat the line right before them (none with --no-duplicates); no other
// two neighbouring lines are equal. --regressions=N sets the clock back N
// times, spread evenly over the file, so that exactly N lines carry a stamp
// smaller than the stamp of the line before. The file holds whole lines
// only and is at most SIZE bytes long, short of it by less than one line.
// The same arguments give the same bytes.
//
// Lines are formatted into one large buffer and written in blocks of
// several MiB; the random numbers come from splitmix64.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "genlog: %s\n", message.c_str());
  std::exit(1);
}

[[noreturn]] void usage() {
  std::fputs("usage: genlog [--regressions=N] [--no-duplicates] OUTPUT SIZE [SEED]\n", stderr);
  std::exit(2);
}

bool parseNumber(std::string_view text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, bound) for bound below 2^32, by multiply and shift.
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
  }
  std::uint32_t between(std::uint32_t low, std::uint32_t high) { return low + below(high - low + 1); }
  // True with probability numerator / 256.
  bool chance(std::uint32_t numerator) { return (next() & 0xFF) < numerator; }

private:
  std::uint64_t state_;
};

// Seconds since 1970-01-01 00:00:00 as the 19-byte stamp, from the civil
// calendar of days (proleptic Gregorian).
void formatStamp(std::int64_t seconds, char* out) {
  std::int64_t days = seconds / 86400;
  auto second = static_cast<int>(seconds % 86400);
  days += 719468;
  const std::int64_t era = days / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const auto year = static_cast<unsigned>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));

  auto two = [](char* at, unsigned v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  two(out, year / 100);
  two(out + 2, year % 100);
  out[4] = '-';
  two(out + 5, month);
  out[7] = '-';
  two(out + 8, day);
  out[10] = ' ';
  two(out + 11, static_cast<unsigned>(second / 3600));
  out[13] = ':';
  two(out + 14, static_cast<unsigned>(second / 60 % 60));
  out[16] = ':';
  two(out + 17, static_cast<unsigned>(second % 60));
}

constexpr std::size_t kStampLength = 19;
constexpr std::size_t kMaxLine = 512; // no line the templates make comes near this

// Appends to a line under construction; the caller keeps kMaxLine bytes free.
class Line {
public:
  explicit Line(char* at) : start_(at), at_(at) {}
  Line& text(std::string_view s) {
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
    return *this;
  }
  Line& ch(char c) {
    *at_++ = c;
    return *this;
  }
  Line& num(std::uint64_t v) {
    at_ = std::to_chars(at_, at_ + 20, v).ptr;
    return *this;
  }
  // A number with at least `width` digits, zero-padded.
  Line& padded(std::uint64_t v, int width) {
    char digits[20];
    char* end = std::to_chars(digits, digits + 20, v).ptr;
    for (auto n = static_cast<int>(end - digits); n < width; ++n)
      *at_++ = '0';
    return text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  Line& hex(std::uint64_t v, int width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = width - 1; i >= 0; --i)
      *at_++ = kDigits[(v >> (4 * i)) & 0xF];
    return *this;
  }
  std::size_t size() const { return static_cast<std::size_t>(at_ - start_); }

private:
  char* start_;
  char* at_;
};

template <std::size_t N> std::string_view pick(Random& rng, const std::array<std::string_view, N>& from) {
  return from[rng.below(static_cast<std::uint32_t>(N))];
}

constexpr std::array<std::string_view, 16> kHosts = {
    "web-01", "web-02", "web-03", "web-04", "api-01", "api-02", "db-01", "db-02",
    "cache-01", "cache-02", "mq-01", "batch-01", "batch-02", "edge-01", "edge-02", "auth-01"};
constexpr std::array<std::string_view, 12> kServices = {
    "httpd", "api", "sshd", "cron", "kernel", "postgres", "redis", "queue", "scheduler", "auth",
    "backup", "metrics"};
constexpr std::array<std::string_view, 8> kPaths = {
    "/api/v1/orders", "/api/v1/items", "/api/v2/users", "/login", "/static/app.js",
    "/health", "/api/v1/search", "/images/logo.png"};
constexpr std::array<std::string_view, 4> kMethods = {"GET", "GET", "POST", "PUT"};
constexpr std::array<std::string_view, 8> kUsers = {"alice", "bob", "carol", "dave",
                                                    "erin",  "frank", "grace", "svc-deploy"};
constexpr std::array<std::string_view, 6> kTables = {"orders", "items", "users", "sessions",
                                                     "invoices", "events"};
constexpr std::array<std::string_view, 5> kErrors = {
    "connection reset by peer", "timeout waiting for response", "no route to host",
    "disk quota exceeded", "permission denied"};
constexpr std::array<std::string_view, 3> kQueues = {"mail", "reports", "thumbnails"};

void ip(Line& line, Random& rng) {
  line.num(10).ch('.').num(rng.below(256)).ch('.').num(rng.below(256)).ch('.').num(rng.between(1, 254));
}

// The message after the stamp: " host service[pid]: LEVEL text".
void message(Line& line, Random& rng) {
  line.ch(' ').text(pick(rng, kHosts)).ch(' ').text(pick(rng, kServices));
  line.ch('[').num(rng.between(100, 65535)).text("]: ");
  switch (rng.below(12)) {
  case 0:
  case 1:
  case 2:
    line.text("INFO ").text(pick(rng, kMethods)).ch(' ').text(pick(rng, kPaths)).ch('/').num(rng.below(100000));
    line.text(" status=").num(rng.chance(240) ? 200 : 404).text(" bytes=").num(rng.between(120, 250000));
    line.text(" time=").num(rng.between(1, 900)).text("ms client=");
    ip(line, rng);
    break;
  case 3:
    line.text("INFO Accepted publickey for ").text(pick(rng, kUsers)).text(" from ");
    ip(line, rng);
    line.text(" port ").num(rng.between(1024, 65535)).text(" ssh2");
    break;
  case 4:
    line.text("WARN slow query on ").text(pick(rng, kTables)).text(": ").num(rng.between(500, 30000));
    line.text(" ms, rows=").num(rng.below(2000000)).text(", plan=seq scan");
    break;
  case 5:
    line.text("ERROR upstream ");
    ip(line, rng);
    line.ch(':').num(rng.between(8000, 8099)).text(" failed: ").text(pick(rng, kErrors));
    line.text(" (attempt ").num(rng.between(1, 5)).text(" of 5)");
    break;
  case 6:
    line.text("INFO job ").text(pick(rng, kQueues)).ch('-').padded(rng.below(1000000), 7);
    line.text(" done in ").num(rng.between(1, 120)).ch('.').padded(rng.below(1000), 3).text(" s, ");
    line.num(rng.below(5000)).text(" items");
    break;
  case 7:
    line.text("DEBUG cache ").text(rng.chance(200) ? "hit" : "miss").text(" key=session:");
    line.hex(rng.next(), 16).text(" ttl=").num(rng.between(60, 86400));
    break;
  case 8:
    line.text("INFO memory used=").num(rng.between(100, 64000)).text("MB free=").num(rng.between(100, 64000));
    line.text("MB load=").num(rng.below(16)).ch('.').padded(rng.below(100), 2);
    break;
  case 9:
    line.text("WARN disk /dev/sd").ch(static_cast<char>('a' + rng.below(4))).text(" usage ");
    line.num(rng.between(70, 99)).text("% (").num(rng.between(10, 900)).text(" GB free)");
    break;
  case 10:
    line.text("INFO session ").hex(rng.next(), 12).text(" for user ").text(pick(rng, kUsers));
    line.text(rng.chance(128) ? " opened" : " closed").text(" after ").num(rng.below(7200)).text(" s");
    break;
  default:
    line.text("INFO queue ").text(pick(rng, kQueues)).text(" depth=").num(rng.below(10000));
    line.text(" consumers=").num(rng.between(1, 32)).text(" rate=").num(rng.below(5000)).text("/s");
    break;
  }
  line.text("\r\n");
}

struct Options {
  std::string output;
  std::uint64_t size = 0;
  std::uint64_t seed = 1;
  std::uint64_t regressions = 0;
  bool duplicates = true;
};

Options parse(int argc, char** argv) {
  Options options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--no-duplicates") {
      options.duplicates = false;
    } else if (arg.starts_with("--regressions=")) {
      if (!parseNumber(arg.substr(14), options.regressions))
        usage();
    } else if (arg.starts_with("--")) {
      usage();
    } else if (positional == 0) {
      options.output = arg;
      ++positional;
    } else if (positional == 1) {
      if (!parseNumber(arg, options.size))
        usage();
      ++positional;
    } else if (positional == 2) {
      if (!parseNumber(arg, options.seed))
        usage();
      ++positional;
    } else {
      usage();
    }
  }
  if (positional < 2)
    usage();
  return options;
}

class Writer {
public:
  static constexpr std::size_t kBlock = 8 << 20;

  explicit Writer(const std::string& path) : path_(path), buffer_(new char[kBlock + kMaxLine]) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
      fail("cannot create " + path);
    std::setvbuf(file_, nullptr, _IONBF, 0); // the blocks are large already
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    if (file_)
      std::fclose(file_);
  }

  // Room for one more line of up to kMaxLine bytes.
  char* tail() {
    if (used_ >= kBlock)
      flush();
    return buffer_.get() + used_;
  }
  void commit(std::size_t bytes) { used_ += bytes; }

  void close() {
    flush();
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
      fail("cannot write " + path_);
  }

private:
  void flush() {
    if (used_ != 0 && std::fwrite(buffer_.get(), 1, used_, file_) != used_)
      fail("cannot write " + path_);
    used_ = 0;
  }

  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::FILE* file_ = nullptr;
};

void generate(const Options& options) {
  Random rng(options.seed);
  Writer writer(options.output);

  // Start somewhere in 2023, the same place for the same seed.
  std::int64_t clock = 1672531200 + static_cast<std::int64_t>(rng.below(300 * 86400));
  std::int64_t shownClock = -1;
  char stamp[kStampLength];

  std::uint64_t written = 0;
  std::uint64_t regressionsDone = 0;
  // The byte offset past which the next regression is due.
  auto regressionAt = [&](std::uint64_t k) { return options.size / (options.regressions + 1) * (k + 1); };
  std::uint64_t nextRegression = options.regressions ? regressionAt(0) : UINT64_MAX;

  char previous[kMaxLine];
  std::size_t previousSize = 0;

  for (;;) {
    // Busy logs write several lines per second: the clock moves on for
    // about two lines in five, now and then by more than a second.
    bool regression = written >= nextRegression && written != 0;
    if (regression) {
      clock -= rng.between(1, 3600);
    } else if (rng.chance(100)) {
      clock += rng.chance(240) ? 1 : rng.between(2, 90);
    }
    if (clock != shownClock) {
      formatStamp(clock, stamp);
      shownClock = clock;
    }

    char* at = writer.tail();
    Line line(at);
    line.text(std::string_view(stamp, kStampLength));
    message(line, rng);
    std::size_t size = line.size();
    // A line equal to the one before by chance is made anew, so that
    // repetitions come only from the copies below.
    if (size == previousSize && std::memcmp(at, previous, size) == 0)
      continue;
    if (written + size > options.size)
      break;
    writer.commit(size);
    written += size;
    if (regression) {
      ++regressionsDone;
      nextRegression = regressionsDone < options.regressions ? regressionAt(regressionsDone) : UINT64_MAX;
    }
    std::memcpy(previous, at, size);
    previousSize = size;

    // Half of the lines get one copy right after them: a third of all lines
    // then repeat the line before.
    if (options.duplicates && rng.chance(128)) {
      if (written + size > options.size)
        break;
      std::memcpy(writer.tail(), previous, size);
      writer.commit(size);
      written += size;
    }
  }
  writer.close();
  if (regressionsDone < options.regressions)
    fail("only " + std::to_string(regressionsDone) + " regressions fit into the size");
}

} // namespace

int main(int argc, char** argv) {
  generate(parse(argc, argv));
  return 0;
}
