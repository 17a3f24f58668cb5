// seqlin's memory: the peak within the budget, the default budget under the
// limits of the process, and the run files that stay few.

#include "tests/seqlin/seqlin_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testing_support::ownText;

// A sanitizer's own memory would count as the program's, and it reserves
// more address space than any limit of these tests leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::size_t kMiB = std::size_t{1} << 20;

// What a file of CR LF lines holds, taken in one pass: how many lines, a
// sum of their hashes that does not depend on their order, and whether
// they come in byte order.
struct LineSummary {
  std::size_t lines = 0;
  std::uint64_t hashes = 0;
  bool sorted = true;

  void add(std::string_view line) {
    std::uint64_t hash = 14695981039346656037u;
    for (char c : line)
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    hashes += hash;
    if (lines++ != 0 && line < std::string_view(previous_))
      sorted = false;
    previous_.assign(line);
  }
  bool sameLines(const LineSummary& other) const {
    return lines == other.lines && hashes == other.hashes;
  }

private:
  std::string previous_;
};

LineSummary summaryOf(const std::string& path) {
  LineSummary summary;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    summary.add(line);
  }
  return summary;
}

// A pipe that `write` fills on a thread of its own; the writer stops when
// the reader closes its end.
class PipeFeed {
public:
  explicit PipeFeed(std::function<void(int)> write) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe");
    readEnd_ = ends[0];
    ::signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([write = std::move(write), end = ends[1]] {
      write(end);
      ::close(end);
    });
  }
  ~PipeFeed() {
    closeReadEnd();
    finish();
  }
  // Waits until the writer is done.
  void finish() {
    if (writer_.joinable())
      writer_.join();
  }
  int readEnd() const { return readEnd_; }
  void closeReadEnd() {
    if (readEnd_ >= 0)
      ::close(readEnd_);
    readEnd_ = -1;
  }

private:
  int readEnd_ = -1;
  std::thread writer_;
};

bool writeAll(int handle, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void copyFileInto(const std::string& path, int handle) {
  std::ifstream file(path, std::ios::binary);
  std::string block(kMiB, '\0');
  while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)
    if (!writeAll(handle, {block.data(), static_cast<std::size_t>(file.gcount())}))
      return;
}

class SeqlinBudget : public seqlin_test::SeqlinRun {
protected:
  // Runs seqlin with standard output to the null device until it ends.
  int runToEnd(seqlin_test::SeqlinProcess::Setup setup, long& peak) {
    setup.environment.try_emplace("TMPDIR", tempDir());
    seqlin_test::SeqlinProcess seqlin(setup);
    auto status = seqlin.waitFor(std::chrono::seconds(60));
    peak = seqlin.peakMemory();
    return status.value_or(-1);
  }

  // seqlin through `sh -c "LIMITS; exec seqlin..."` on the file `input`,
  // with TMPDIR missing: a sort that spills fails.
  testing_support::RunResult limited(const std::string& limits, const std::string& input) {
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.stdinFile = input;
    options.stdoutFile = "/dev/null";
    options.environment["TMPDIR"] = dir.file("missing");
    options.arguments = {"-c", limits + "; exec \"$0\"", testing_support::programPath("seqlin")};
    return testing_support::run("/bin/sh", options);
  }

  std::string spilledMessage() const {
    return ownText("seqlin: Fehler beim Anlegen einer temporären Datei in " + dir.file("missing") +
                   " (Pfad nicht gefunden).\n");
  }
};

TEST_F(SeqlinBudget, ThePeakMemoryStaysWithinTheBudgetAndNoRunFileStays) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizer's memory counts as the program's";
  struct Case {
    const char* budget;
    long bytes;
    std::size_t size; // of the input
  };
  // 12 and 24 MB of lines fit into the budget of 40M, 8 MB into the floor
  // of 16M; their output is merged by the threads. 48 MiB go through run
  // files, at 40M and at the floor, where a smaller budget is raised to.
  const Case cases[] = {
      {"40M", 40L << 20, 12 * kMiB}, {"40M", 40L << 20, 24'000'000}, {"40M", 40L << 20, 48 * kMiB},
      {"16M", 16L << 20, 8'000'000}, {"16M", 16L << 20, 48 * kMiB},  {"1", 16L << 20, 48 * kMiB},
  };
  for (const Case& c : cases) {
    seqlin_test::writeLogLines(dir.file("input"), c.size);
    for (const char* threads : {"1", "8"}) {
      for (bool piped : {false, true}) {
        std::string shown = std::string(c.budget) + ", " + std::to_string(c.size) + " bytes, " +
                            threads + " threads" + (piped ? ", piped" : "");
        std::optional<PipeFeed> feed;
        int input = -1;
        if (piped) {
          feed.emplace([this](int end) { copyFileInto(dir.file("input"), end); });
          input = feed->readEnd();
        } else {
          input = ::open(dir.file("input").c_str(), O_RDONLY | O_CLOEXEC);
        }
        seqlin_test::SeqlinProcess::Setup setup;
        setup.arguments = {"-m", c.budget, "-t", threads};
        setup.input = input;
        long peak = 0;
        int status = runToEnd(setup, peak);
        if (piped)
          feed->closeReadEnd();
        else
          ::close(input);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown << ": " << status;
        EXPECT_GT(peak, 0) << shown;
        EXPECT_LE(peak, c.bytes) << shown;
        EXPECT_TRUE(leftInTempDir().empty()) << shown;
      }
    }
  }
}

TEST_F(SeqlinBudget, TheDefaultBudgetIsHalfTheLimitsOfTheProcess) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limits leave";
  // 40 MiB of lines: more than a budget of 32M holds, less than 300M.
  seqlin_test::writeLogLines(dir.file("input"), 40 * kMiB);
  struct Case {
    const char* limits; // for sh, in KiB
    bool spills;
  };
  const Case cases[] = {
      {"true", false},           {"ulimit -v 614400", false},
      {"ulimit -v 65536", true}, {"ulimit -d 614400", false},
      {"ulimit -d 65536", true}, {"ulimit -v 614400; ulimit -d 65536", true},
  };
  for (const Case& c : cases) {
    auto result = limited(c.limits, dir.file("input"));
    EXPECT_EQ(result.exitStatus, c.spills ? 1 : 0) << c.limits;
    EXPECT_EQ(result.errors, c.spills ? spilledMessage() : "") << c.limits;
  }
}

TEST_F(SeqlinBudget, TwoHundredMegabytesSortUnderAnAddressSpaceLimit) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit leaves";
  seqlin_test::writeLogLines(dir.file("input"), 200'000'000);
  for (bool piped : {false, true}) {
    testing_support::RunOptions options;
    options.directory = dir.path();
    options.stdinFile = dir.file("input");
    options.stdoutFile = dir.file("output");
    options.environment["TMPDIR"] = tempDir();
    std::string source = piped ? "cat input | " : "";
    options.arguments = {"-c", source + "(ulimit -v 1200000; exec \"$0\")",
                         testing_support::programPath("seqlin")};
    auto result = testing_support::run("/bin/sh", options);
    EXPECT_EQ(result.exitStatus, 0) << piped;
    EXPECT_EQ(result.errors, "") << piped;
    LineSummary sorted = summaryOf(dir.file("output"));
    EXPECT_TRUE(sorted.sorted) << piped;
    EXPECT_TRUE(sorted.sameLines(summaryOf(dir.file("input")))) << piped;
  }
}

// The memory hierarchy of control groups where this process may make a
// group of its own: version 1's memory controller, or version 2 with the
// memory controller. Empty when there is none.
std::string writableMemoryHierarchy() {
  std::error_code ignored;
  if (fs::exists("/sys/fs/cgroup/memory/cgroup.procs", ignored) &&
      ::access("/sys/fs/cgroup/memory", W_OK) == 0)
    return "/sys/fs/cgroup/memory";
  std::ifstream controllers("/sys/fs/cgroup/cgroup.controllers");
  std::string list((std::istreambuf_iterator<char>(controllers)), {});
  if (list.find("memory") != std::string::npos && ::access("/sys/fs/cgroup", W_OK) == 0)
    return "/sys/fs/cgroup";
  return {};
}

TEST_F(SeqlinBudget, TheDefaultBudgetIsHalfTheLimitOfTheControlGroup) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizer's memory counts against the group's limit";
  std::string hierarchy = writableMemoryHierarchy();
  if (hierarchy.empty())
    GTEST_SKIP() << "no control group of its own can be made here";
  std::string group = hierarchy + "/seqlin-test-" + std::to_string(::getpid());
  ASSERT_TRUE(fs::create_directory(group));
  struct RemoveGroup {
    std::string path;
    ~RemoveGroup() { ::rmdir(path.c_str()); }
  } removeGroup{group};
  bool version1 = fs::exists(group + "/memory.limit_in_bytes");
  std::ofstream(group + (version1 ? "/memory.limit_in_bytes" : "/memory.max")) << (64 << 20);
  seqlin_test::writeLogLines(dir.file("input"), 40 * kMiB);
  for (const char* place : {"", "echo $$ >"}) {
    std::string limits = *place ? std::string(place) + group + "/cgroup.procs" : "true";
    auto result = limited(limits, dir.file("input"));
    EXPECT_EQ(result.exitStatus, *place ? 1 : 0) << limits;
    EXPECT_EQ(result.errors, *place ? spilledMessage() : "") << limits;
  }
}

// More runs than are merged at once go through run files of their own, so
// that seqlin holds few files open: under a limit on open files below the
// number of runs it sorts all the same.
TEST_F(SeqlinBudget, TheRunFilesHeldStayFew) {
  constexpr std::size_t kLines = 14'000'000; // of 20 bytes: about 100 runs at the floor
  LineSummary input;
  PipeFeed feed([&input](int end) {
    std::mt19937_64 random(11);
    std::string block;
    for (std::size_t i = 0; i < kLines; ++i) {
      std::string line = std::to_string(random() % 100'000'000'000'000'000u);
      line.resize(20, 'x');
      input.add(line);
      block += line + "\r\n";
      if (block.size() >= kMiB || i + 1 == kLines) {
        if (!writeAll(end, block))
          return;
        block.clear();
      }
    }
  });
  int output = ::open(dir.file("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  seqlin_test::SeqlinProcess::Setup setup;
  setup.arguments = {"-m", "16M"};
  setup.input = feed.readEnd();
  setup.output = output;
  setup.errors = dir.file("errors");
  setup.environment["TMPDIR"] = tempDir();
  setup.beforeStart = [] {
    rlimit files{80, 80};
    ::setrlimit(RLIMIT_NOFILE, &files);
  };
  seqlin_test::SeqlinProcess seqlin(setup);
  feed.closeReadEnd();
  ::close(output);
  std::size_t mostHeld = 0;
  std::optional<int> status;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(status = seqlin.waitFor(std::chrono::milliseconds(20))) &&
         std::chrono::steady_clock::now() < deadline) {
    std::vector<std::string> files = seqlin.openFiles();
    auto runs = std::count_if(files.begin(), files.end(), [&](const std::string& name) {
      return name.starts_with(tempDir() + "/");
    });
    mostHeld = std::max(mostHeld, static_cast<std::size_t>(runs));
  }
  ASSERT_TRUE(status);
  feed.finish();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(testing_support::readFile(dir.file("errors")), "");
  // The runs waiting in two levels and the one being written.
  EXPECT_GT(mostHeld, std::size_t{0});
  EXPECT_LE(mostHeld, std::size_t{64 + 1 + 1});
  EXPECT_TRUE(leftInTempDir().empty());
  LineSummary sorted = summaryOf(dir.file("output"));
  EXPECT_TRUE(sorted.sorted);
  EXPECT_TRUE(sorted.sameLines(input));
}

} // namespace
