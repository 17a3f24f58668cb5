#pragma once

// Console output of the tools: the item fit rule, the console column, and
// the two kinds of output decided once at start. Redirected output is the
// bytes of the DOS rules, or, when the run asks for it, those bytes in the
// form of the user's locale; screen output shows them on a terminal in its
// own character set. Output is gathered and handed to the host in blocks:
// about every 0.1 s while the program works (it looks at the clock every so
// many items, and before each block it reads), and before every command,
// key and end.
//
// A quiet console shows only notices, the lines that tell of something
// that needed doing or could not be done, and the fatal-error report.

#include "common/byte_buffer.h"
#include "common/host/result.h"
#include "common/locale_text.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// Everything the console shows, or only its notices and reports.
enum class Verbosity { Full, Quiet };
// Redirected output in code page 850 with CR LF, as the DOS rules make it,
// or in the form of the user's locale. Screen output is the same for both.
enum class RedirectedForm { CodePage, Locale };

// Whether an item or a line of text that is printed is followed by a line
// end.
enum class LineEnd { No, Yes };

// Standard output for the console, or for data that the program writes
// itself (JSON Lines): then the console writes nothing there, and its
// notices go to standard error as the program's own lines.
enum class StandardOutputUse { Console, Data };

struct ConsoleSettings {
  Verbosity verbosity = Verbosity::Full;
  RedirectedForm form = RedirectedForm::CodePage;
  StandardOutputUse standardOutput = StandardOutputUse::Console;
};

// What becomes of the standard output and standard error of a command
// that the program runs: they are the program's own; they go to the null
// device (quiet); or standard output passes through the program, which
// hands it to the console in the locale's form.
enum class CommandOutput { Inherited, Discarded, Converted };

class Console {
public:
  // Decides the kind of output and the width from standard output.
  void start(ConsoleSettings settings = {});
  // A console item: a line end first when it does not fit the row; then its
  // bytes; then a line end when asked. A quiet console drops it.
  void print(std::string_view item, LineEnd lineEnd);
  // A line of its own that tells of a log that needed something or of a run
  // that could not go on: shown as print shows an item with its line end,
  // also by a quiet console.
  void notice(std::string_view line);
  // A line that stands in quiet mode for what full output shows at length:
  // shown only by a quiet console, as notice shows it.
  void quietNotice(std::string_view line);
  // A one-byte printable item such as a progress mark.
  void mark(char byte) {
    if (gathersMarks_ && buffer_.size() < kFlushAt) {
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
    print(std::string_view(&byte, 1), LineEnd::No);
  }
  // Hands gathered output to the console.
  void flush();
  // Hands gathered output to the console when the last hand-over is about
  // 0.1 s ago.
  void flushIfDue();
  // Writes bytes past the item rules: the fatal-error report, the break
  // message and the end prompt. Gathered output goes first.
  void writeDirect(std::string_view bytes);
  // Hands over bytes that are already in the console's form: what a command
  // wrote, converted as it passed through the program. Only while a command
  // runs, when nothing else writes to the console.
  void passOn(std::string_view bytes);
  // After a command: screen output continues at the cursor the command left.
  void afterCommand();

  bool isScreen() const { return !redirected_; }
  bool isQuiet() const { return quiet_; }
  // What becomes of a command's output, by the settings of the run.
  CommandOutput commandOutput() const;
  // The first failure of a hand-over to standard output (a full disk, a
  // closed pipe), or none. After it nothing more is handed over.
  const std::optional<host::Error>& failure() const { return failure_; }
  int width() const { return width_; }
  int column() const { return column_; }

  // For tests: redirected output of the given width into `sink` only; in
  // the locale form, `form` stands for the user's locale.
  void startRedirectedForTest(int width, std::string* sink, ConsoleSettings settings = {},
                              const LocaleForm* form = nullptr);
  // For tests: screen output of the given width and character set into
  // `sink` only.
  void startScreenForTest(int width, bool utf8, std::string* sink);

private:
  static constexpr std::size_t kFlushAt = 64 * 1024;
  static constexpr int kMarksPerClock = 4096;
  static constexpr int kItemsPerClock = 64;
  static constexpr std::chrono::milliseconds kLatency{100};

  void send(std::string_view bytes);
  void sendInForm(std::string_view bytes);
  // An item as print puts it out, also in a quiet run.
  void put(std::string_view item, LineEnd lineEnd);
  void emit(unsigned char byte);
  void emitLineEnd();
  void emitRedirected(unsigned char byte);
  void emitScreen(unsigned char byte);
  void screenGlyph(unsigned char byte);
  static char rawGlyph(unsigned char byte);
  void screenLineEnd();

  bool redirected_ = true;
  bool utf8_ = false;
  bool quiet_ = false;
  // Redirected and not quiet: a mark goes straight into the gathered
  // output, with one test of its own.
  bool gathersMarks_ = true;
  bool data_ = false; // standard output carries the program's data
  // Redirected output in this form instead of the code-page bytes.
  const LocaleForm* localeForm_ = nullptr;
  std::string converted_; // reused for every hand-over in the locale form
  int width_ = 80;
  // Redirected: bytes since the last line end. Screen: the cursor column
  // less 1, where width_ means a filled row.
  int column_ = 0;
  // The gathered bytes: a buffer that only grows, appended to in place.
  ByteBuffer buffer_;
  std::string* testSink_ = nullptr;
  std::optional<host::Error> failure_;
  int sinceClock_ = 0; // items since the clock was last looked at
  std::chrono::steady_clock::time_point lastFlush_{};
};

// The console of the program.
Console& console();

} // namespace rt
