// Loaded into a program before its own libraries: its first read of a
// regular file from the offset HELD_READ_AFTER on, by read or by the
// kernel's copy (copy_file_range), writes a byte into the FIFO that
// HELD_READ_REACHED names, to tell the test that the program is there, and
// then waits until a byte can be read from the FIFO that HELD_READ_FIFO
// names, so that a test holds the program at that point of its input for
// as long as it likes. The programs that it starts are not affected.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read when the library is loaded, which may be before any constructor of
// the library's own: plain bytes, which need no constructor.
std::atomic<bool> held = false;
off_t holdAt = -1;
char fifo[4096];
char reached[4096];

template <typename Function> Function real(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

ssize_t realRead(int fd, void* buffer, size_t size) {
  static auto function = real<ssize_t (*)(int, void*, size_t)>("read");
  return function(fd, buffer, size);
}

[[gnu::constructor]] void readSettings() {
  const char* after = std::getenv("HELD_READ_AFTER");
  const char* path = std::getenv("HELD_READ_FIFO");
  const char* told = std::getenv("HELD_READ_REACHED");
  if (after && path && told) {
    holdAt = std::atoll(after);
    std::snprintf(fifo, sizeof fifo, "%s", path);
    std::snprintf(reached, sizeof reached, "%s", told);
  }
  ::unsetenv("LD_PRELOAD");
}

// At the point, the first time a read of `fd` from where it stands gets
// there: tells the test, and waits until it lets the program go on.
void holdAtThePoint(int fd) {
  struct stat st {};
  if (holdAt < 0 || held || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ::lseek(fd, 0, SEEK_CUR) < holdAt || held.exchange(true))
    return;
  int tell = ::open(reached, O_WRONLY | O_NONBLOCK);
  if (tell >= 0) {
    static_cast<void>(::write(tell, "x", 1));
    ::close(tell);
  }
  int wait = ::open(fifo, O_RDONLY);
  char byte = 0;
  if (wait >= 0) {
    static_cast<void>(realRead(wait, &byte, 1));
    ::close(wait);
  }
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  holdAtThePoint(fd);
  return realRead(fd, buffer, size);
}

extern "C" ssize_t copy_file_range(int from, off_t* fromOffset, int to, off_t* toOffset,
                                   size_t length, unsigned int flags) {
  if (fromOffset == nullptr)
    holdAtThePoint(from);
  return real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned int)>("copy_file_range")(
      from, fromOffset, to, toOffset, length, flags);
}
