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

OpenFifo::OpenFifo(std::string path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0 || (end_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC)) < 0)
    throw std::runtime_error("cannot make the FIFO " + path_);
}

OpenFifo::~OpenFifo() {
  ::close(end_);
}

void OpenFifo::write(std::string_view bytes) {
  if (::write(end_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot write to the FIFO " + path_);
}

bool OpenFifo::takeByte(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd ready{end_, POLLIN, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int n = ::poll(&ready, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
    if (n > 0)
      break;
    if (n == 0 || errno != EINTR)
      return false;
  }
  char byte = 0;
  return ::read(end_, &byte, 1) == 1;
}

} // namespace testing_support
