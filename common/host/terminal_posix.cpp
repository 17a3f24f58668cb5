// Terminal services for POSIX hosts. Only generic POSIX code lives here.

#include "common/host/terminal.h"

#include "common/host/errno_posix.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

namespace host {

bool isTerminal(NativeHandle handle) {
  return ::isatty(handle) == 1;
}

int terminalColumns(NativeHandle handle) {
  winsize size{};
  if (::ioctl(handle, TIOCGWINSZ, &size) != 0)
    return 0;
  return size.ws_col;
}

namespace {

bool isUtf8Name(const std::string& codeset) {
  return ::strcasecmp(codeset.c_str(), "UTF-8") == 0 || ::strcasecmp(codeset.c_str(), "utf8") == 0;
}

// The locale that the environment sets for characters: LC_ALL, else
// LC_CTYPE, else LANG; empty when none of them does.
std::string userLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value)
      return value;
  }
  return {};
}

// The character set of the user's locale, not of the program's current
// one, which is put back afterwards. A locale that is not installed says
// it in its name, as in "de_DE.UTF-8@euro"; empty when nothing tells.
std::string userCodeset(const std::string& name) {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current ? current : "C";
  if (!std::setlocale(LC_CTYPE, "")) {
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
      return {};
    std::string codeset = name.substr(dot + 1);
    return codeset.substr(0, codeset.find('@'));
  }
  const char* codeset = ::nl_langinfo(CODESET);
  std::string found = codeset ? codeset : "";
  std::setlocale(LC_CTYPE, saved.c_str());
  return found;
}

// The host's converter from code page 850 into a character set, closed
// with this object.
class Converter {
public:
  explicit Converter(const std::string& codeset)
      : converter_(::iconv_open(codeset.c_str(), "CP850")) {}
  ~Converter() {
    if (isOpen())
      ::iconv_close(converter_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool isOpen() const { return converter_ != reinterpret_cast<iconv_t>(-1); }
  // The character of one byte; empty when the character set lacks it.
  std::string character(char byte) {
    char in[1] = {byte};
    char out[16];
    char* from = in;
    char* to = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    if (::iconv(converter_, &from, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) ||
        ::iconv(converter_, nullptr, nullptr, &to, &outLeft) == static_cast<std::size_t>(-1))
      return {};
    return std::string(out, static_cast<std::size_t>(to - out));
  }

private:
  iconv_t converter_;
};

} // namespace

bool localeIsUtf8() {
  // The C or POSIX locale tells nothing of the terminal; it counts as UTF-8,
  // which terminals speak.
  std::string name = userLocale();
  if (name.empty() || name == "C" || name == "POSIX")
    return true;
  return isUtf8Name(userCodeset(name));
}

std::vector<std::string> charactersInLocale(std::string_view codePage850) {
  std::vector<std::string> characters(codePage850.size());
  std::string codeset = userCodeset(userLocale());
  if (codeset.empty())
    return characters;
  Converter converter(codeset);
  if (!converter.isOpen())
    return characters;
  for (std::size_t i = 0; i < codePage850.size(); ++i)
    characters[i] = converter.character(codePage850[i]);
  return characters;
}

std::string_view textLineEnd() {
  return "\n";
}

namespace {

// Puts a terminal into raw mode without echo and restores it when done.
class RawMode {
public:
  explicit RawMode(int handle) : handle_(handle) {
    if (::tcgetattr(handle_, &saved_) != 0)
      return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(handle_, TCSANOW, &raw) == 0;
  }
  ~RawMode() {
    if (active_)
      ::tcsetattr(handle_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  bool active() const { return active_; }

private:
  int handle_;
  termios saved_{};
  bool active_ = false;
};

bool waitReadable(int handle, int timeoutMs) {
  pollfd p{handle, POLLIN, 0};
  for (;;) {
    int n = ::poll(&p, 1, timeoutMs);
    if (n >= 0)
      return n > 0;
    if (errno != EINTR)
      return false;
  }
}

} // namespace

int queryCursorColumn(int timeoutMs) {
  if (!isTerminal(STDIN_FILENO) || !isTerminal(STDOUT_FILENO))
    return 0;
  RawMode raw(STDIN_FILENO);
  if (!raw.active())
    return 0;
  if (!writeConsole("\x1b[6n"))
    return 0;
  // The answer is ESC [ row ; column R.
  char answer[32];
  std::size_t length = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (length < sizeof answer) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !waitReadable(STDIN_FILENO, static_cast<int>(left.count())))
      return 0;
    if (::read(STDIN_FILENO, answer + length, 1) != 1)
      return 0;
    if (answer[length++] == 'R')
      break;
  }
  std::string_view text(answer, length);
  std::size_t semicolon = text.find(';');
  if (text.size() < 6 || text.substr(0, 2) != "\x1b[" || semicolon == std::string_view::npos ||
      text.back() != 'R')
    return 0;
  int column = 0;
  for (char c : text.substr(semicolon + 1, text.size() - semicolon - 2)) {
    if (c < '0' || c > '9')
      return 0;
    column = column * 10 + (c - '0');
  }
  return column;
}

void discardTypeAhead(NativeHandle handle) {
  ::tcflush(handle, TCIFLUSH);
}

void readOneKey(NativeHandle handle) {
  RawMode raw(handle);
  // poll, unlike a restarted read, returns when a signal arrives, so that a
  // request to end the program does not wait for the key.
  pollfd p{handle, POLLIN, 0};
  if (::poll(&p, 1, -1) <= 0)
    return;
  char key = 0;
  while (::read(handle, &key, 1) < 0 && errno == EINTR) {
  }
}

Result<void> writeConsole(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0) {
      return ErrorKind::DiskFull; // a write that took nothing, with no errno
    } else {
      return fromErrno(errno);
    }
  }
  return {};
}

} // namespace host
