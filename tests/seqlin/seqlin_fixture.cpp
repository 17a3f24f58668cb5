/*
 * Runs the built seqlin in two ways and makes the data for it. SeqlinRun's sort and sortPiped run
 * it to its end and return the result, both in the test's folder and with a TMPDIR whose leftovers
 * can be listed afterwards. SeqlinProcess forks it instead and leaves it running, so that a test
 * can signal it or look at its open files before waitFor collects the status and peak memory. The
 * free functions build expected output and large log files.
 */
#include "tests/seqlin/seqlin_fixture.h"

#include "tests/support/process_end.h"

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

namespace seqlin_test {

namespace fs = std::filesystem;

// Uses dir, which therefore has to stay declared before tempDir_ in the class.
SeqlinRun::SeqlinRun() : tempDir_(dir.file("tmp")) {
  fs::create_directory(tempDir_);
}

testing_support::RunResult SeqlinRun::sort(std::string_view input,
                                           std::vector<std::string> arguments,
                                           testing_support::RunOptions options) {
  testing_support::writeFile(dir.file("input"), input);
  options.directory = dir.path();
  options.arguments = std::move(arguments);
  options.stdinFile = dir.file("input");
  // Leaves a TMPDIR of the caller in place, such as a missing folder meant to make spilling fail.
  options.environment.try_emplace("TMPDIR", tempDir_);
  return testing_support::run(testing_support::programPath("seqlin"), options);
}

// The input is written by a thread while seqlin runs, since a pipe holds only a limited amount and
// writing it all beforehand would block.
testing_support::RunResult SeqlinRun::sortPiped(std::string_view input,
                                                std::vector<std::string> arguments,
                                                testing_support::RunOptions options) {
  int ends[2];
  // Close-on-exec keeps the write end out of seqlin, which would otherwise hold its own input open
  // and never see its end.
  if (::pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipe");
  options.directory = dir.path();
  options.arguments = std::move(arguments);
  options.stdinHandle = ends[0];
  options.environment.try_emplace("TMPDIR", tempDir_);
  // A reader that stops early closes the pipe: the rest is not written.
  std::thread writer([input, end = ends[1]] {
    ::signal(SIGPIPE, SIG_IGN);
    // One write may take only part of the rest, so the view moves on by what was taken. With
    // SIGPIPE ignored, a closed pipe shows as a failed write and ends the loop.
    for (std::string_view rest = input; !rest.empty();) {
      ssize_t n = ::write(end, rest.data(), rest.size());
      if (n <= 0)
        break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(end);
  });
  testing_support::RunResult result;
  try {
    result = testing_support::run(testing_support::programPath("seqlin"), options);
  } catch (...) {
    ::close(ends[0]);
    // The read end is closed first: a writer blocked on a full pipe then fails and ends, where
    // joining before would wait forever. Leaving the thread unjoined would terminate the test
    // program.
    writer.join();
    throw;
  }
  ::close(ends[0]);
  // Also keeps `input` valid for the thread, which holds only a view of the caller's bytes.
  writer.join();
  return result;
}

std::vector<std::string> SeqlinRun::leftInTempDir() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tempDir_))
    names.push_back(entry.path().filename().string());
  return names;
}

std::string crlfJoined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines)
    out += line + "\r\n";
  return out;
}

std::string byteSorted(std::vector<std::string> lines) {
  // Strings compare by their bytes as unsigned values (char_traits<char>).
  std::sort(lines.begin(), lines.end());
  return crlfJoined(lines);
}

// The fixed seed gives the same lines on each run. Lines are written whole, so the file can end up
// to one line past `size`.
void writeLogLines(const std::string& path, std::size_t size) {
  std::mt19937 random(3);
  std::ofstream file(path, std::ios::binary);
  for (std::size_t written = 0; written < size;) {
    std::string line = "2024-01-01 00:" + std::to_string(10 + random() % 50) + " host-" +
                       std::to_string(random() % 16) + " request " + std::to_string(random()) +
                       " took " + std::to_string(random() % 1000) + " ms\r\n";
    file << line;
    written += line.size();
  }
}

SeqlinProcess::SeqlinProcess(const Setup& setup) {
  std::vector<std::string> environment = testing_support::environmentWith(setup.environment);
  std::vector<char*> envp = testing_support::pointersTo(environment);
  std::vector<std::string> arguments = setup.arguments;
  // Inserted before the pointers are taken, because it moves the strings they refer to.
  arguments.insert(arguments.begin(), testing_support::programPath("seqlin"));
  std::vector<char*> argv = testing_support::pointersTo(arguments);
  int errors = ::open(setup.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Forked, not spawned: a spawned child would be charged the peak memory
  // of this test process, a forked one only what this process holds when
  // it forks.
  pid_ = ::fork();
  if (pid_ == 0) {
    // Runs in the child only, so a limit set here does not touch the test process.
    if (setup.beforeStart)
      setup.beforeStart();
    int in = setup.input >= 0 ? setup.input : ::open("/dev/null", O_RDONLY);
    int out = setup.output >= 0 ? setup.output : ::open("/dev/null", O_WRONLY);
    // The copies on 0, 1 and 2 lose close-on-exec and survive the exec. A failure here ends the
    // child with 126, a failed exec with 127; _exit keeps the child from flushing buffers copied
    // from the test.
    if (in < 0 || out < 0 || errors < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(errors, 2) < 0)
      ::_exit(126);
    ::signal(SIGINT, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (errors >= 0)
    ::close(errors);
  // Throwing here means the destructor does not run, so its kill never gets -1, which would
  // address every process it may signal.
  if (pid_ < 0)
    throw std::runtime_error("cannot start seqlin");
}

SeqlinProcess::~SeqlinProcess() {
  // A collected process is left alone: its number may already belong to another one.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    static_cast<void>(waitFor(std::chrono::seconds(10)));
  }
}

std::vector<std::string> SeqlinProcess::openFiles() const {
  std::vector<std::string> names;
  std::error_code ignored;
  // If the process is gone and its folder cannot be opened, the error code is set and the list
  // stays empty.
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ignored))
    names.push_back(fs::read_symlink(entry.path(), ignored).string());
  return names;
}

void SeqlinProcess::signal(int number) const {
  ::kill(pid_, number);
}

std::optional<int> SeqlinProcess::waitFor(std::chrono::milliseconds timeout) {
  int status = 0;
  rusage usage{};
  // The process is collected once, and only after it has ended, so wait4 does not block past the
  // deadline. Later calls return the stored status.
  if (!status_ && testing_support::waitUntilEnded(pid_, timeout) &&
      ::wait4(pid_, &status, 0, &usage) == pid_) {
    status_ = status;
    // Linux counts ru_maxrss in KiB: 2048 becomes 2,097,152 bytes.
    peakMemory_ = usage.ru_maxrss * 1024L;
  }
  return status_;
}

} // namespace seqlin_test
