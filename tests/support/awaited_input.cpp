// Loaded into a program before its own libraries: once INPUT_WAIT_AFTER
// bytes have been read from standard input, a pipe, the program's first
// look for more of it (a read, or a poll for reading) that finds the pipe
// empty writes a byte into the FIFO that INPUT_WAIT_TOLD names. The test
// learns there that the program has taken all it was given and now waits
// for more. The programs that it starts are not affected.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

long long after = -1;
char told[4096];
std::atomic<long long> taken = 0;
std::atomic<bool> toldOnce = false;

[[gnu::constructor]] void readSettings() {
  const char* count = std::getenv("INPUT_WAIT_AFTER");
  const char* fifo = std::getenv("INPUT_WAIT_TOLD");
  if (count && fifo) {
    after = std::atoll(count);
    std::snprintf(told, sizeof told, "%s", fifo);
  }
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("INPUT_WAIT_AFTER");
  ::unsetenv("INPUT_WAIT_TOLD");
}

template <typename Function> Function real(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

void lookingForMore() {
  int waiting = 0;
  if (after < 0 || toldOnce || taken < after || ::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 ||
      waiting != 0 || toldOnce.exchange(true))
    return;
  int fifo = ::open(told, O_WRONLY | O_NONBLOCK);
  if (fifo >= 0) {
    static_cast<void>(::write(fifo, "x", 1));
    ::close(fifo);
  }
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  if (fd == STDIN_FILENO)
    lookingForMore();
  static auto realRead = real<ssize_t (*)(int, void*, size_t)>("read");
  ssize_t got = realRead(fd, buffer, size);
  if (fd == STDIN_FILENO && got > 0)
    taken += got;
  return got;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  for (nfds_t i = 0; i < count; ++i)
    if (fds[i].fd == STDIN_FILENO && (fds[i].events & POLLIN) != 0)
      lookingForMore();
  static auto realPoll = real<int (*)(pollfd*, nfds_t, int)>("poll");
  return realPoll(fds, count, timeout);
}
