#pragma once

// What the fuzz targets share: a failed check that ends the run as a crash,
// and a file in memory that the code under test reads and writes through a
// host handle or a path. The fuzz targets run on Linux only.

#include "common/host/handle.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void checkFailed(const char* check, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, check);
  std::abort();
}

// Ends the run when `condition` is false; libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
  ((condition) ? static_cast<void>(0) : ::fuzz::checkFailed(#condition, __FILE__, __LINE__))

// An anonymous file in memory; its path opens it anew, with a position of
// its own.
class MemoryFile {
public:
  MemoryFile() : fd_(::memfd_create("fuzz", 0)) { FUZZ_CHECK(fd_ >= 0); }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  host::NativeHandle native() const { return fd_; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  // Replaces the contents and moves the position to the start.
  void assign(std::string_view bytes) {
    FUZZ_CHECK(::ftruncate(fd_, 0) == 0);
    FUZZ_CHECK(::pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    FUZZ_CHECK(::lseek(fd_, 0, SEEK_SET) == 0);
  }

  std::string contents() const {
    off_t size = ::lseek(fd_, 0, SEEK_END);
    FUZZ_CHECK(size >= 0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    FUZZ_CHECK(::pread(fd_, bytes.data(), bytes.size(), 0) == size);
    return bytes;
  }

private:
  int fd_;
};

} // namespace fuzz
