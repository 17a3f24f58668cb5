#pragma once

// Runs a program on a pseudo-terminal, as if it were started from a
// terminal window: standard input, output and error are the terminal, which
// has a given size. The test plays the user: it reads what the terminal
// shows and types keys. Every wait has a deadline, so a program that hangs
// fails the test instead of blocking it.

#include "tests/support/test_support.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct PtyOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::string directory;
  unsigned short columns = 80;
  unsigned short rows = 24;
  // Set on top of the test's own environment.
  EnvironmentChanges environment;
  // Keys already typed when the program starts.
  std::string typedAhead;
};

class PtySession {
public:
  // False when this system gives no pseudo-terminal (no devpts mounted, or
  // none left); a test that needs one skips then.
  static bool available();

  explicit PtySession(const PtyOptions& options);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes on the terminal's keyboard.
  void type(std::string_view keys);
  // Reads the terminal until its output holds `text`; false at the deadline.
  bool waitFor(std::string_view text, std::chrono::milliseconds timeout);
  // Reads the terminal until the program has switched it to reading key by
  // key without echo, as it does to wait for a key; false at the deadline,
  // or once the program has ended.
  bool waitForKeyWait(std::chrono::milliseconds timeout);
  // Sends a signal to the program.
  void signal(int number);
  // Reads the terminal until the program ends; its wait status, or nothing
  // at the deadline.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // True while the program has not ended; reads what it shows meanwhile.
  bool running();
  // The bytes typed on the keyboard that no program has read yet.
  std::size_t keysWaiting() const;
  // Everything the terminal received so far.
  const std::string& output() const { return output_; }

private:
  void readAvailable(int timeoutMs);

  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string output_;
};

// The rows that a terminal of `columns` columns shows for `output`, with
// unlimited height: characters (UTF-8 sequences) fill the row; the cursor
// stays after the last column until the next character wraps it; CR goes
// to the first column, LF one row down; escape sequences are left out.
std::vector<std::string> screenRows(std::string_view output, int columns);

} // namespace testing_support
