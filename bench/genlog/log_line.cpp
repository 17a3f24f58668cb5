/*
 * Makes the log's lines directly in the caller's buffer. LineMaker::write moves a clock that it
 * keeps between calls, renders the stamp, and hands a Line, a cursor into that buffer, to message,
 * which appends host, service, pid, one of ten kinds of text and the CR LF. Every choice draws
 * from the one Random that the caller passed in and may also draw from itself. The number and
 * order of draws therefore shape everything that follows: adding, dropping or moving one changes
 * the rest of the log for the same seed.
 */
#include "bench/genlog/log_line.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace genlog {

namespace {

// Seconds since 1970-01-01 00:00:00 as the 19-byte stamp, from the civil
// calendar of days (proleptic Gregorian).
void formatStamp(std::int64_t seconds, char* out) {
  // Division truncates toward zero, so `seconds` must not be negative. 1672531200 gives day 19358
  // and second 0.
  std::int64_t days = seconds / 86400;
  auto second = static_cast<int>(seconds % 86400);
  // Counts days from 0000-03-01 instead of 1970-01-01. With years that start in March, a leap day
  // is the last day of its year and shifts no month. Day 19358 becomes 738826, which is era 5 (400
  // years or 146097 days each) and dayOfEra 8341.
  days += 719468;
  const std::int64_t era = days / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The corrections take out leap days before dividing by 365. Without them the 366th day of a
  // leap year would fall into the next year: day 1460 gives 1459 / 365 = 3, not 4. Day 8341 gives
  // 8336 / 365 = 22.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, and any five in a row from there span 153 days. Day 306 of the
  // year gives mp 10 and day 1, hence month 1; January and February belong to the next civil year,
  // so 2000 + 22 + 1 = 2023.
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const auto year = static_cast<unsigned>(static_cast<std::int64_t>(yearOfEra) + era * 400 +
                                          (month <= 2 ? 1 : 0));

  // Writes exactly two digits, so `v` must be below 100; for the century this means a year below
  // 10000.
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
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room. No
    // terminating zero is written.
    at_ = std::to_chars(at_, at_ + 20, v).ptr;
    return *this;
  }
  // A number with at least `width` digits, zero-padded.
  Line& padded(std::uint64_t v, int width) {
    // The digits are made aside because their count decides how many zeros go first: 42 at width 7
    // becomes 0000042. A number longer than `width` is written whole.
    char digits[20];
    char* end = std::to_chars(digits, digits + 20, v).ptr;
    for (auto n = static_cast<int>(end - digits); n < width; ++n)
      *at_++ = '0';
    return text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  // Writes exactly `width` digits, highest first, and drops the bits above them: width 12 keeps
  // the low 48 bits. `width` must not exceed 16, or the shift would reach 64 bits.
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

template <std::size_t N>
std::string_view pick(Random& rng, const std::array<std::string_view, N>& from) {
  return from[rng.below(static_cast<std::uint32_t>(N))];
}

constexpr std::array<std::string_view, 16> kHosts = {
    "web-01",   "web-02",   "web-03", "web-04",   "api-01",   "api-02",  "db-01",   "db-02",
    "cache-01", "cache-02", "mq-01",  "batch-01", "batch-02", "edge-01", "edge-02", "auth-01"};
constexpr std::array<std::string_view, 12> kServices = {
    "httpd", "api",   "sshd",      "cron", "kernel", "postgres",
    "redis", "queue", "scheduler", "auth", "backup", "metrics"};
constexpr std::array<std::string_view, 8> kPaths = {
    "/api/v1/orders", "/api/v1/items", "/api/v2/users",  "/login",
    "/static/app.js", "/health",       "/api/v1/search", "/images/logo.png"};
// GET stands twice so that it is drawn for half of the requests.
constexpr std::array<std::string_view, 4> kMethods = {"GET", "GET", "POST", "PUT"};
constexpr std::array<std::string_view, 8> kUsers = {"alice", "bob",   "carol", "dave",
                                                    "erin",  "frank", "grace", "svc-deploy"};
constexpr std::array<std::string_view, 6> kTables = {"orders",   "items",    "users",
                                                     "sessions", "invoices", "events"};
constexpr std::array<std::string_view, 5> kErrors = {
    "connection reset by peer", "timeout waiting for response", "no route to host",
    "disk quota exceeded", "permission denied"};
constexpr std::array<std::string_view, 3> kQueues = {"mail", "reports", "thumbnails"};

void ip(Line& line, Random& rng) {
  // A chained call is evaluated before the arguments of the next one, so the draws happen from
  // left to right and the bytes stay the same for a seed.
  line.num(10)
      .ch('.')
      .num(rng.below(256))
      .ch('.')
      .num(rng.below(256))
      .ch('.')
      .num(rng.between(1, 254));
}

// The message after the stamp: " host service[pid]: LEVEL text".
void message(Line& line, Random& rng) {
  line.ch(' ').text(pick(rng, kHosts)).ch(' ').text(pick(rng, kServices));
  line.ch('[').num(rng.between(100, 65535)).text("]: ");
  // Three of the twelve values lead to the request line, making it a quarter of the new lines; the
  // other nine kinds get one value each, with 11 left to the default.
  switch (rng.below(12)) {
  case 0:
  case 1:
  case 2:
    line.text("INFO ")
        .text(pick(rng, kMethods))
        .ch(' ')
        .text(pick(rng, kPaths))
        .ch('/')
        .num(rng.below(10000));
    line.text(" status=").num(rng.chance(240) ? 200 : 404);
    line.text(" time=").num(rng.between(1, 900)).text("ms");
    break;
  case 3:
    line.text("INFO Accepted key for ").text(pick(rng, kUsers)).text(" from ");
    ip(line, rng);
    line.text(" port ").num(rng.between(1024, 65535));
    break;
  case 4:
    line.text("WARN slow query on ")
        .text(pick(rng, kTables))
        .text(": ")
        .num(rng.between(500, 30000));
    line.text(" ms, rows=").num(rng.below(2000000));
    break;
  case 5:
    line.text("ERROR upstream ");
    ip(line, rng);
    line.ch(':').num(rng.between(8000, 8099)).text(": ").text(pick(rng, kErrors));
    break;
  case 6:
    line.text("INFO job ").text(pick(rng, kQueues)).ch('-').padded(rng.below(1000000), 7);
    // The fraction needs its zeros: 12 and 7 must read 12.007, not 12.7.
    line.text(" done in ").num(rng.between(1, 120)).ch('.').padded(rng.below(1000), 3).text(" s");
    break;
  case 7:
    line.text("DEBUG cache ").text(rng.chance(200) ? "hit" : "miss").text(" key=");
    line.hex(rng.next(), 12).text(" ttl=").num(rng.between(60, 86400));
    break;
  case 8:
    line.text("INFO memory used=")
        .num(rng.between(100, 64000))
        .text("MB free=")
        .num(rng.between(100, 64000));
    line.text("MB load=").num(rng.below(16)).ch('.').padded(rng.below(100), 2);
    break;
  case 9:
    line.text("WARN disk /dev/sd").ch(static_cast<char>('a' + rng.below(4))).text(" usage ");
    line.num(rng.between(70, 99)).text("% (").num(rng.between(10, 900)).text("G free)");
    break;
  case 10:
    line.text("INFO session ").hex(rng.next(), 8).text(" user ").text(pick(rng, kUsers));
    line.text(rng.chance(128) ? " opened" : " closed")
        .text(" after ")
        .num(rng.below(7200))
        .text(" s");
    break;
  default:
    line.text("INFO queue ").text(pick(rng, kQueues)).text(" depth=").num(rng.below(10000));
    line.text(" rate=").num(rng.below(5000)).text("/s");
    break;
  }
  line.text("\r\n");
}

} // namespace

// The start lies within the 300 days from 2023-01-01 00:00:00. `rng` is kept by reference and must
// outlive the maker.
LineMaker::LineMaker(Random& rng)
    : rng_(rng), clock_(1672531200 + static_cast<std::int64_t>(rng.below(300 * 86400))) {}

std::size_t LineMaker::write(char* at, Clock clock) {
  // The clock's move stays even if the caller discards the line, and the next call goes on from
  // there. A step back is at least one second, so a repeated one still ends below the last stamp
  // kept.
  if (clock == Clock::StepsBack) {
    clock_ -= rng_.between(1, 3600);
  } else if (rng_.chance(100)) {
    clock_ += rng_.chance(240) ? 1 : rng_.between(2, 90);
  }
  // Most lines keep the second of the line before and reuse its stamp. shownClock_ starts at -1,
  // which the clock never equals at first, so stamp_ is filled before its first use.
  if (clock_ != shownClock_) {
    formatStamp(clock_, stamp_);
    shownClock_ = clock_;
  }
  Line line(at);
  line.text(std::string_view(stamp_, kStampLength));
  message(line, rng_);
  return line.size();
}

} // namespace genlog
