// peakrss: runs one command and reports the most memory it held.
//
//   peakrss [--watch DIR] REPORT COMMAND [ARGUMENT...]
//
// COMMAND is searched along PATH and inherits standard input, output and
// error. When it has ended, REPORT gets one line of three numbers: the
// peak resident set size in KiB as wait4 gives it (the largest of the
// command and of the processes it waited for), then the most entries and
// the most bytes that DIR held at any look while the command ran (DIR is
// looked at about every 2 ms; both are 0 without --watch). The exit status
// is the command's, 128 + the signal number when a signal ended it, 127
// when it could not be started and 2 on a usage error.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Options {
  std::string watch;
  std::string report;
  std::vector<char*> command; // ends with a null pointer for execvp
};

[[noreturn]] void usage() {
  std::fputs("usage: peakrss [--watch DIR] REPORT COMMAND [ARGUMENT...]\n", stderr);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  int i = 1;
  if (i < argc && std::string_view(argv[i]) == "--watch") {
    if (i + 1 >= argc)
      usage();
    options.watch = argv[i + 1];
    i += 2;
  }
  if (argc - i < 2)
    usage();
  options.report = argv[i++];
  options.command.assign(argv + i, argv + argc);
  options.command.push_back(nullptr);
  return options;
}

struct Usage {
  std::uintmax_t entries = 0;
  std::uintmax_t bytes = 0;
};

// What the folder holds now; files that vanish while it is read count as
// far as they were seen.
Usage look(const std::filesystem::path& folder) {
  Usage usage;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    ++usage.entries;
    std::error_code sizeError;
    std::uintmax_t size = it->file_size(sizeError);
    if (!sizeError)
      usage.bytes += size;
  }
  return usage;
}

// Whether a wait for the child waits for its end, or only looks.
enum class Wait { UntilEnd, Look };

// Waits for the child; false means it has not ended yet (when it only
// looks).
bool reap(pid_t child, Wait wait, int& status, rusage& resources) {
  for (;;) {
    pid_t ended = wait4(child, &status, wait == Wait::UntilEnd ? 0 : WNOHANG, &resources);
    if (ended == child)
      return true;
    if (ended == 0)
      return false;
    if (errno != EINTR) {
      std::perror("peakrss: wait4");
      std::exit(1);
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  pid_t child = fork();
  if (child < 0) {
    std::perror("peakrss: fork");
    return 1;
  }
  if (child == 0) {
    execvp(options.command[0], options.command.data());
    std::fprintf(stderr, "peakrss: cannot start %s: %s\n", options.command[0],
                 std::strerror(errno));
    _exit(127);
  }

  int status = 0;
  rusage resources{};
  Usage most;
  if (options.watch.empty()) {
    reap(child, Wait::UntilEnd, status, resources);
  } else {
    while (!reap(child, Wait::Look, status, resources)) {
      Usage now = look(options.watch);
      most.entries = std::max(most.entries, now.entries);
      most.bytes = std::max(most.bytes, now.bytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::ofstream report(options.report);
  report << resources.ru_maxrss << ' ' << most.entries << ' ' << most.bytes << '\n';
  report.close();
  if (!report) {
    std::fprintf(stderr, "peakrss: cannot write %s\n", options.report.c_str());
    return 1;
  }
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
