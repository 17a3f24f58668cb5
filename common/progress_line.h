#pragma once

// How far a long sort or filter is, on one line of the terminal on
// standard error: shown from about a second after the work began, drawn
// anew a few times a second by a thread of its own, and cleared when the
// work ends, so that a short run shows nothing. The worker only stores how
// many bytes it has done, every so many lines.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace rt {

// True when standard error is a terminal, which may show a progress line.
bool standardErrorIsTerminal();

class ProgressLine {
public:
  // `prefix` begins the line, such as "seqlin: ".
  explicit ProgressLine(std::string prefix);
  // Clears the line and ends the thread.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A stage of the work from its beginning: the word for what is done
  // ("gelesen"), and the bytes it has in all, 0 where they are not known.
  // With a total the line shows the percentage, otherwise the bytes done.
  void beginStage(std::string_view done, std::uint64_t total);
  // The bytes of the stage done so far.
  void advance(std::uint64_t bytes) { bytes_.store(bytes, std::memory_order_relaxed); }
  // Writes `line` and CR LF on standard error, on a line of its own; the
  // progress goes on below it.
  void report(std::string_view line);
  // Clears the line; nothing is shown any more.
  void end();

private:
  void run();
  // The progress as the line shows it.
  std::string text() const;
  // Overwrites the line shown with `text`; called with the mutex held.
  void show(const std::string& text);

  std::string prefix_;
  std::atomic<std::uint64_t> bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::string stage_;
  std::uint64_t total_ = 0;
  std::size_t shown_ = 0; // characters on the line now
  bool ending_ = false;
  // Last, so that it starts once everything it uses is made.
  std::thread thread_;
};

} // namespace rt
