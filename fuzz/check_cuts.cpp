// logsan's check of a log cut into parts that threads check at once against
// the same check in one pass, and both against the rules read a byte at a
// time: any bytes, cut into parts of any size, checked by one or two
// threads ahead and the caller's, give the same regressions with the same line numbers,
// texts and previous stamps, the same count of lines, the same end (the
// file, a Ctrl-Z, a line too long) and the same verdict on LF line ends.

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_text.h"

#include "logsan/order_check.h"

#include "common/channels.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a check shows, as text.
class Capture final : public logsan::FindingsView {
public:
  void begin(const std::string&) override { seen += "begin\n"; }
  void regression(const std::string&, std::uint64_t line, std::string_view text,
                  const logsan::Stamp& previous) override {
    std::string stamp;
    previous.appendTo(stamp);
    seen += std::to_string(line) + " [" + std::string(text) + "] < [" + stamp + "]\n";
  }
  void end(const std::string&, const logsan::LogCount& count, bool lineFeedEnds) override {
    seen += "end " + std::to_string(count.lines) + " " + std::to_string(count.regressions) +
            (lineFeedEnds ? " LF\n" : "\n");
  }
  void failed(const std::string&, std::string_view why, bool opened,
              const logsan::LogCount& count) override {
    seen += "failed " + std::string(why) + (opened ? " opened " : " ") +
            std::to_string(count.lines) + " " + std::to_string(count.regressions) + "\n";
  }
  void breakPoint() override {}
  void waiting() override {}
  std::string seen;
};

// The check by the rules: the same text as a Capture of the check.
std::string byTheRules(std::string_view bytes) {
  fuzz::ReferenceReader reader(bytes);
  std::string seen = "begin\n";
  std::string previous;
  std::uint64_t lines = 0;
  std::uint64_t regressions = 0;
  bool plain = false;
  bool lineFeed = false;
  while (!reader.atEnd()) {
    std::string line = reader.readLine();
    if (line.size() > rt::kMaxLineLength)
      return seen + "failed Zeile l\x84nger als 32.766 Bytes, Zeilenenden LF statt CR LF? opened " +
             std::to_string(lines) + " " + std::to_string(regressions) + "\n";
    ++lines;
    std::string stamp = line.substr(0, logsan::kStampLength);
    if (!previous.empty() && fuzz::byteLess(stamp, previous)) {
      ++regressions;
      seen += std::to_string(lines) + " [" + line + "] < [" + previous + "]\n";
    }
    previous = stamp;
    plain |= line.find_first_of("\r\n") == std::string::npos;
    lineFeed |= line.find('\n') != std::string::npos;
  }
  bool lineFeedEnds = lineFeed && !plain && bytes.find("\r\n") == std::string_view::npos;
  return seen + "end " + std::to_string(lines) + " " + std::to_string(regressions) +
         (lineFeedEnds ? " LF\n" : "\n");
}

std::string checked(const std::string& path, unsigned threads, std::int64_t partBytes) {
  host::Result<host::FileId> file = host::identityAt(path);
  FUZZ_CHECK(file);
  logsan::OrderCheck check({{path, *file}}, threads, partBytes);
  Capture capture;
  static_cast<void>(check.check(0, capture));
  return capture.seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The log lies in a folder of its own, removed when the run ends.
  static const struct Folder {
    Folder() {
      const char* parent = getenv("TMPDIR");
      path = std::string(parent ? parent : "/tmp") + "/check_cuts.XXXXXX";
      FUZZ_CHECK(mkdtemp(path.data()) != nullptr);
      log = path + "/log.orv";
    }
    ~Folder() {
      std::remove(log.c_str());
      std::remove(path.c_str());
    }
    std::string path;
    std::string log;
  } folder;
  const std::string& path = folder.log;
  FuzzedDataProvider provider(data, size);
  auto threads = provider.ConsumeIntegralInRange<unsigned>(1, 2);
  // Parts of a 64th of the log to all of it.
  auto share = provider.ConsumeIntegralInRange<std::int64_t>(1, 64);
  // Long lines now and then, which the input alone rarely holds.
  std::size_t padding = provider.ConsumeBool() ? provider.ConsumeIntegralInRange<std::size_t>(
                                                     rt::kMaxLineLength - 8, rt::kMaxLineLength + 8)
                                               : 0;
  std::string bytes = provider.ConsumeRemainingBytesAsString();
  bytes.insert(bytes.size() / 2, padding, 'x');
  std::int64_t partBytes =
      std::max<std::int64_t>(static_cast<std::int64_t>(bytes.size()) * share / 64, 1);
  FILE* out = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(out != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  FUZZ_CHECK(std::fclose(out) == 0);

  std::string onePass = checked(path, 0, logsan::OrderCheck::kPartBytes);
  FUZZ_CHECK(onePass == byTheRules(bytes));
  FUZZ_CHECK(checked(path, threads, partBytes) == onePass);
  return 0;
}
