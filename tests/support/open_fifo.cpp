/*
 * Makes a FIFO, keeps one handle that is both its reading and its writing end, and moves bytes
 * through it. The timed calls turn their timeout into a fixed point on the steady clock and wait
 * in readyBy, so interruptions by signals do not lengthen them.
 */
#include "tests/support/open_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>

namespace testing_support {

namespace {

// The milliseconds left until `deadline`, for poll.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A negative timeout would make poll wait without end, so a deadline already past becomes 0, a
  // mere look.
  return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// Waits until `handle` is ready for `events`; false at the deadline.
bool readyBy(int handle, short events, std::chrono::steady_clock::time_point deadline) {
  pollfd ready{handle, events, 0};
  for (;;) {
    int n = ::poll(&ready, 1, millisecondsLeft(deadline));
    if (n > 0)
      return true;
    if (n == 0 || errno != EINTR)
      return false;
  }
}

} // namespace

OpenFifo::OpenFifo(std::string path) : path_(std::move(path)) {
  // Opening for both directions does not block on Linux, and close-on-exec keeps started programs
  // from inheriting an end that would put off end of file.
  if (::mkfifo(path_.c_str(), 0600) != 0 || (end_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC)) < 0)
    throw std::runtime_error("cannot make the FIFO " + path_);
}

OpenFifo::~OpenFifo() {
  close();
}

void OpenFifo::close() {
  if (end_ >= 0)
    ::close(end_);
  end_ = -1;
}

void OpenFifo::write(std::string_view bytes) {
  if (::write(end_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot write to the FIFO " + path_);
}

bool OpenFifo::feed(std::string_view bytes, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int flags = ::fcntl(end_, F_GETFL);
  // Without O_NONBLOCK a write to a full FIFO would block past the deadline instead of giving
  // EAGAIN.
  if (flags < 0 || ::fcntl(end_, F_SETFL, flags | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot feed the FIFO " + path_);
  while (!bytes.empty()) {
    ssize_t n = ::write(end_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EINTR || (errno == EAGAIN && readyBy(end_, POLLOUT, deadline))))
      continue;
    break;
  }
  ::fcntl(end_, F_SETFL, flags);
  return bytes.empty();
}

bool OpenFifo::takeByte(std::chrono::milliseconds timeout) {
  char byte = 0;
  // The poll must come first: the handle is itself a writer, so reading an empty FIFO would block,
  // not report its end.
  return readyBy(end_, POLLIN, std::chrono::steady_clock::now() + timeout) &&
         ::read(end_, &byte, 1) == 1;
}

} // namespace testing_support
