#pragma once

// Console output of the tools: the item fit rule, the console column, and
// the two kinds of output decided once at start. Redirected output is the
// bytes of the DOS rules; screen output shows them on a terminal in its own
// character set. Output is gathered and handed to the host in blocks: about
// every 0.1 s while the program works (it looks at the clock every so many
// items, and before each block it reads), and before every command, key and
// end.

#include "common/byte_buffer.h"
#include "common/host/host_error.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace rt {

class Console {
public:
  // Decides the kind of output and the width from standard output.
  void start();
  // A console item: a line end first when it does not fit the row; then its
  // bytes; then a line end when asked.
  void print(std::string_view item, bool lineEnd);
  // A one-byte printable item such as a progress mark.
  void mark(char byte) {
    if (redirected_ && buffer_.size() < kFlushAt) {
      if (column_ >= width_) {
        buffer_.append("\r\n");
        column_ = 0;
      }
      buffer_.append(byte);
      ++column_;
      if (++sinceClock_ >= kMarksPerClock)
        flushIfDue();
      return;
    }
    print(std::string_view(&byte, 1), false);
  }
  // Hands gathered output to the console.
  void flush();
  // Hands gathered output to the console when the last hand-over is about
  // 0.1 s ago.
  void flushIfDue();
  // Writes bytes past the item rules: the fatal-error report, the break
  // message and the end prompt. Gathered output goes first.
  void writeDirect(std::string_view bytes);
  // After a command: screen output continues at the cursor the command left.
  void afterCommand();

  bool isScreen() const { return !redirected_; }
  // The first failure of a hand-over to standard output (a full disk, a
  // closed pipe), or None. After it nothing more is handed over.
  host::HostError failure() const { return failure_; }
  int width() const { return width_; }
  int column() const { return column_; }

  // For tests: redirected output of the given width into `sink` only.
  void startRedirectedForTest(int width, std::string* sink);
  // For tests: screen output of the given width and character set into
  // `sink` only.
  void startScreenForTest(int width, bool utf8, std::string* sink);

private:
  static constexpr std::size_t kFlushAt = 64 * 1024;
  static constexpr int kMarksPerClock = 4096;
  static constexpr int kItemsPerClock = 64;
  static constexpr std::chrono::milliseconds kLatency{100};

  void send(std::string_view bytes);
  void emit(unsigned char byte);
  void emitLineEnd();
  void emitRedirected(unsigned char byte);
  void emitScreen(unsigned char byte);
  void screenGlyph(unsigned char byte);
  static char rawGlyph(unsigned char byte);
  void screenLineEnd();

  bool redirected_ = true;
  bool utf8_ = false;
  int width_ = 80;
  // Redirected: bytes since the last line end. Screen: the cursor column
  // less 1, where width_ means a filled row.
  int column_ = 0;
  // The gathered bytes: a buffer that only grows, appended to in place.
  ByteBuffer buffer_;
  std::string* testSink_ = nullptr;
  host::HostError failure_ = host::HostError::None;
  int sinceClock_ = 0; // items since the clock was last looked at
  std::chrono::steady_clock::time_point lastFlush_{};
};

// The console of the program.
Console& console();

} // namespace rt
