// Loaded into a program before its own libraries: its first read of a
// regular file from the offset HELD_READ_AFTER on waits until a byte can be
// read from the FIFO that HELD_READ_FIFO names, so that a test holds the
// program at that point of its input for as long as it likes. The programs
// that it starts are not affected.

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

std::atomic<bool> held = false;
off_t holdAt = -1;
std::string fifo;

ReadFunction realRead() {
  static auto function = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
  return function;
}

[[gnu::constructor]] void readSettings() {
  const char* after = std::getenv("HELD_READ_AFTER");
  const char* path = std::getenv("HELD_READ_FIFO");
  if (after && path) {
    holdAt = std::atoll(after);
    fifo = path;
  }
  ::unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  struct stat st {};
  if (holdAt >= 0 && !held && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::lseek(fd, 0, SEEK_CUR) >= holdAt && !held.exchange(true)) {
    int wait = ::open(fifo.c_str(), O_RDONLY);
    char byte = 0;
    if (wait >= 0) {
      static_cast<void>(realRead()(wait, &byte, 1));
      ::close(wait);
    }
  }
  return realRead()(fd, buffer, size);
}
