#pragma once

// The time-stamp order check of the logs, on all the processors the run may
// use. While one log's findings are shown, threads check the next logs
// ahead of their turns, and cut a large log into parts that they check at
// once; what they find is held until its log's turn, within a bound on
// memory. At its turn each log's findings are shown in the order of its
// lines, exactly as one pass over the log would find them, through a view
// that the caller gives (the console and logsan.err, or JSON Lines).

#include "logsan/stamp.h"

#include "common/host/file.h"
#include "common/line_reader.h"
#include "common/number_text.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace logsan {

// A log to check: its name as listed, and the file that the name denoted
// when it was listed. A log that may not be checked ahead (its name was
// refused when the check began) is checked at its turn only.
struct ListedLog {
  std::string name;
  host::FileId file;
  bool ahead = true;
};

// How much of a log its check read.
struct LogCount {
  std::uint64_t lines = 0;
  std::uint64_t regressions = 0;
};

// Where the check of a log shows what it finds, in the order of the lines.
class FindingsView {
public:
  // The log is open: its lines follow.
  virtual void begin(const std::string& name) = 0;
  // A regression at line `line`, whose text is `text`, after a line with
  // the stamp `previous`.
  virtual void regression(const std::string& name, std::uint64_t line, std::string_view text,
                          const Stamp& previous) = 0;
  // The check read the whole log; its lines end in LF alone when
  // `lineFeedEnds`.
  virtual void end(const std::string& name, const LogCount& count, bool lineFeedEnds) = 0;
  // The log could not be checked to its end (or not opened at all, then
  // `opened` is false) for the reason `why`; what was found before stays.
  virtual void failed(const std::string& name, std::string_view why, bool opened,
                      const LogCount& count) = 0;
  // A point between two findings where a break may end the run.
  virtual void breakPoint() = 0;
  // The check waits for its threads: output gathered for the console goes
  // out when it is due, and a break may end the run.
  virtual void waiting() = 0;

protected:
  ~FindingsView() = default;
};

// What the check of one log found.
struct [[nodiscard]] CheckResult {
  rt::Counter regressions = 0; // time stamps that go backwards
  // The file's lines end in LF alone (it holds an LF and no CR LF): they
  // read as one line, whose stamps say nothing.
  bool lineFeedEnds = false;
  bool skipped = false; // not checked to its end
};

class OrderCheck {
public:
  // The logs are cut into parts of about this many bytes, as many parts as
  // there are threads or a multiple of it.
  static constexpr std::int64_t kPartBytes = std::int64_t{16} << 20;

  // Checks `logs` in their order, with `threads` threads ahead of their
  // turns (none: each log is checked at its turn by the caller's thread),
  // cutting logs larger than `partBytes`. `beforeRead` runs before each
  // read of the caller's thread.
  OrderCheck(std::vector<ListedLog> logs, unsigned threads, std::int64_t partBytes = kPartBytes,
             rt::LineReader::BeforeRead beforeRead = nullptr);
  // Stops the threads and waits for them.
  ~OrderCheck();
  OrderCheck(const OrderCheck&) = delete;
  OrderCheck& operator=(const OrderCheck&) = delete;

  // The check of log `index` at its turn, after every log before it: shows
  // its findings through `view`. A log that changed since it was checked
  // ahead (its size or times), or whose name now denotes another file, is
  // checked again.
  CheckResult check(std::size_t index, FindingsView& view);

private:
  struct Part;
  struct Log;
  struct Task;
  class WorkerSink;
  class ShowingSink;

  void work();
  bool nextTask(Task& task);
  // Who plans a log: a thread ahead of its turn, or the caller's at it.
  enum class By { Thread, Caller };
  std::shared_ptr<Part> plan(Log& log, host::FileHandle& file, By by);
  static host::Result<void> openPart(const Log& log, const Part& part, host::FileHandle& file);
  void scanAhead(Log& log, Part& part, host::FileHandle file, rt::LineReader& reader);
  bool mayRunAhead(std::size_t log) const;
  void cancel(Log& log);
  bool unchangedSince(const Log& log) const;
  void waitFor(std::unique_lock<std::mutex>& lock, FindingsView& view);
  CheckResult showParts(Log& log, host::FileHandle& file, FindingsView& view,
                        std::unique_lock<std::mutex>& lock);
  void showAhead(Part& part, const std::string& name, LogCount& count, const Stamp& previous,
                 FindingsView& view, std::unique_lock<std::mutex>& lock);

  std::vector<Log> logs_;
  unsigned threads_;
  std::int64_t partBytes_;
  rt::LineReader reader_; // the caller's thread's

  std::mutex mutex_;
  std::condition_variable found_; // the caller's thread waits for what is found
  std::condition_variable room_;  // the threads wait for work and for room
  std::set<std::pair<std::size_t, std::size_t>> pending_; // parts that no one scans yet
  std::size_t nextPlan_ = 0;                              // the next log to plan ahead
  std::size_t current_ = 0;                               // the log at its turn
  std::size_t held_ = 0; // bytes of findings held ahead of their showing
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

} // namespace logsan
