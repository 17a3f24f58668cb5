/*
 * Starts a program on the slave side of a pseudo-terminal and plays the user from the master side.
 * The waits share one pattern: test a condition, check the deadline, then read for a few
 * milliseconds through readAvailable, which adds to output_. That reading also keeps the program
 * from blocking on a terminal whose buffer is full. status_ stays empty until running() has reaped
 * the program, and after that the pid is not waited for again.
 */
#include "tests/support/pty_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

bool PtySession::available() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    return false;
  ::close(slave);
  ::close(master);
  return true;
}

PtySession::PtySession(const PtyOptions& options) {
  std::vector<std::string> args{options.program};
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> envStrings = environmentWith(options.environment);
  std::vector<char*> argv = pointersTo(args);
  // argv and envp point into args and envStrings, which must stay alive and unchanged until
  // execve.
  std::vector<char*> envp = pointersTo(envStrings);

  winsize size{};
  size.ws_col = options.columns;
  size.ws_row = options.rows;
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  // Keys typed before the program starts wait in the terminal's input.
  if (!options.typedAhead.empty() &&
      ::write(master_, options.typedAhead.data(), options.typedAhead.size()) < 0)
    throw std::runtime_error("cannot type ahead");

  pid_ = ::fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    // Starts a new session with the slave as its controlling terminal and as handles 0, 1 and 2. A
    // failure here or in chdir ends the child with 126, a failed execve with 127, which
    // waitForExit returns as the wait status 32256 or 32512.
    if (::login_tty(slave) != 0)
      ::_exit(126);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0)
      ::_exit(126);
    ::execve(options.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
}

PtySession::~PtySession() {
  // Once status_ is set the child has been reaped, and its pid may belong to another process.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0)
    ::close(master_);
}

void PtySession::type(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = ::write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw std::runtime_error("cannot type on the terminal");
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::readAvailable(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  while (::poll(&p, 1, timeoutMs) > 0) {
    char block[4096];
    ssize_t n = ::read(master_, block, sizeof block);
    if (n <= 0)
      return; // EIO once the program and its children have closed the terminal
    output_.append(block, static_cast<std::size_t>(n));
    // Only the first poll may wait; the later ones just drain what is already there.
    timeoutMs = 0;
  }
}

bool PtySession::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Searches everything received since the start, so text shown before the call counts too.
    if (output_.find(text) != std::string::npos)
      return true;
    int left = millisecondsLeft(deadline);
    if (left == 0)
      return false;
    readAvailable(std::min(left, 20));
  }
}

bool PtySession::waitForKeyWait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    termios mode{};
    // The master reports the modes that the program set on the slave; both flags must be off.
    if (::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0)
      return true;
    int left = millisecondsLeft(deadline);
    if (left == 0 || !running())
      return false;
    readAvailable(std::min(left, 5));
  }
}

void PtySession::signal(int number) {
  ::kill(pid_, number);
}

bool PtySession::running() {
  readAvailable(0);
  if (!status_) {
    int status = 0;
    // WNOHANG gives 0 while the program runs, which leaves status_ empty.
    if (::waitpid(pid_, &status, WNOHANG) == pid_)
      status_ = status;
  }
  return !status_;
}

std::size_t PtySession::keysWaiting() const {
  // The terminal's own side tells what its input holds.
  const char* name = ::ptsname(master_);
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  int terminal = name ? ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  int waiting = 0;
  bool told = terminal >= 0 && ::ioctl(terminal, FIONREAD, &waiting) == 0;
  if (terminal >= 0)
    ::close(terminal);
  if (!told)
    throw std::runtime_error("cannot look at the terminal's input");
  return static_cast<std::size_t>(waiting);
}

std::optional<int> PtySession::waitForExit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (running()) {
    int left = millisecondsLeft(deadline);
    if (left == 0)
      return std::nullopt;
    readAvailable(std::min(left, 20));
  }
  // Takes what the program wrote between the last read in running() and its end.
  readAvailable(0);
  return status_;
}

std::vector<std::string> screenRows(std::string_view output, int columns) {
  std::vector<std::vector<std::string>> cells(1);
  std::size_t row = 0;
  int column = 0; // the cursor's cell; `columns` after a filled row, until the next character
  for (std::size_t i = 0; i < output.size();) {
    auto byte = static_cast<unsigned char>(output[i]);
    if (byte == 0x1B) {
      // ESC [ parameters and a final byte, or ESC and one byte.
      std::size_t j = i + 1;
      if (j < output.size() && output[j] == '[')
        for (++j; j < output.size() && (output[j] < 0x40 || output[j] > 0x7E); ++j) {
        }
      // Skips the final byte too; a sequence cut off by the end of the output puts i past the end,
      // which stops the loop.
      i = j + 1;
      continue;
    }
    ++i;
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      // A filled row leaves the cursor at `columns`, which LF brings back to the last cell: with 3
      // columns, "abc\nd" gives "abc" and "  d".
      column = std::min(column, columns - 1);
      if (cells.size() <= ++row)
        cells.resize(row + 1);
    } else if (byte >= 0x20 && byte != 0x7F) {
      // The lead byte alone gives the length, so "ä" (C3 A4) takes 2 bytes but one cell.
      std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      std::string cell(output.substr(i - 1, length));
      i += length - 1;
      if (column >= columns) {
        column = 0;
        if (cells.size() <= ++row)
          cells.resize(row + 1);
      }
      auto& line = cells[row];
      if (line.size() <= static_cast<std::size_t>(column))
        line.resize(static_cast<std::size_t>(column) + 1, " ");
      line[static_cast<std::size_t>(column++)] = cell;
    }
  }
  std::vector<std::string> rows(cells.size());
  for (std::size_t r = 0; r < cells.size(); ++r)
    for (const auto& cell : cells[r])
      rows[r] += cell;
  return rows;
}

} // namespace testing_support
