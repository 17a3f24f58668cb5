// seqlin's sort, run in the process on memory files as standard input and
// output: any input gives its lines in byte order, each with CR LF, with 1
// to 3 threads and budgets that keep every line in memory, in one chunk or
// several, or spill them into run files; no run file is left behind.

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_text.h"

#include "seqlin/options.h"
#include "seqlin/sort_input.h"

#include "common/program_end.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// What the sort keeps aside for itself before its lines get any of the
// budget: a budget up to this much holds one small chunk before it spills.
constexpr std::size_t kFixedMemory = std::size_t{24} << 20;

// The folder that TMPDIR names for the run files, removed at the end.
class RunFolder {
public:
  RunFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/seqlin_sort.XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
    FUZZ_CHECK(::setenv("TMPDIR", path_.c_str(), 1) == 0);
  }
  ~RunFolder() { std::filesystem::remove_all(path_); }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  bool empty() const { return std::filesystem::is_empty(path_); }

private:
  std::string path_;
};

// Standard input and output of the sort while it runs; the fuzzer's own
// output goes back to where it went.
struct Streams {
  fuzz::MemoryFile input;
  fuzz::MemoryFile output;
  int savedOutput = ::dup(1);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RunFolder folder;
  static Streams streams;
  FuzzedDataProvider provider(data, size);
  seqlin::Options options;
  options.threads = provider.ConsumeIntegralInRange(1u, 3u);
  options.memoryBudget =
      provider.PickValueInArray({std::size_t{1}, kFixedMemory + (std::size_t{16} << 10),
                                 kFixedMemory + (std::size_t{1} << 20)});
  std::string input = provider.ConsumeRemainingBytesAsString();

  streams.input.assign(input);
  streams.output.assign("");
  FUZZ_CHECK(::dup2(streams.input.native(), 0) == 0);
  FUZZ_CHECK(::dup2(streams.output.native(), 1) == 1);
  try {
    seqlin::sortInput(options);
  } catch (const rt::FatalEnd& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    std::abort();
  }
  FUZZ_CHECK(::dup2(streams.savedOutput, 1) == 1);

  std::vector<std::string> lines = fuzz::referenceLines(input);
  std::sort(lines.begin(), lines.end(), fuzz::byteLess);
  FUZZ_CHECK(streams.output.contents() == fuzz::crlfJoined(lines));
  FUZZ_CHECK(folder.empty());
  return 0;
}
