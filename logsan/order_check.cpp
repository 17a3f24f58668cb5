#include "logsan/order_check.h"

#include "logsan/findings.h"
#include "logsan/log_scan.h"

#include "common/file_name.h"
#include "common/host/machine.h"
#include "common/host_error_text.h"
#include "common/run_error.h"
#include "common/work_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <system_error>

namespace logsan {

namespace {

// The block of each thread's reader. Each thread reads its parts into the
// one block it has, so that a log costs no new pages; a block that stays in
// the processor's cache while it is scanned (256 KiB) measured a tenth
// faster than one of 1 MiB.
constexpr std::size_t kReaderBlock = std::size_t{256} << 10;
// Regressions found ahead go to their log's turn in batches of about this
// many bytes.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
// What the threads may hold ahead of the showing: findings, and what they
// know of the parts they have checked. Past it a thread waits, and the
// part at its turn is checked by the showing thread itself if no thread
// has begun it. The showing is what takes the time when a log has many
// regressions: 16 MiB measured as fast as 64 MiB there.
constexpr std::size_t kAheadBytes = std::size_t{16} << 20;
// The findings of the part being shown that may wait for their showing.
constexpr std::size_t kShownAheadBytes = std::size_t{4} << 20;
// A part into which a log is cut holds at least this share of the bytes of
// a nominal part: each part costs an open.
constexpr std::int64_t kShortestPartShare = 16;
// While the showing thread waits for the others it looks at break requests
// and at the console this often.
constexpr std::chrono::milliseconds kPoll{1};

constexpr std::string_view kTooLong =
    "Zeile l\x84nger als 32.766 Bytes, Zeilenenden LF statt CR LF?";

// What planning a log finds: the log opened, at its start, its stamp, and
// the starts of its parts after the first.
struct Layout {
  host::FileHandle file;
  host::FileStamp stamp;
  std::vector<std::int64_t> starts;
};

// Opens the log `path`, which must be the listed file `listed`, and cuts
// one larger than `partBytes` into parts for `threads` threads.
host::Result<Layout> layoutOf(const std::string& path, const host::FileId& listed,
                              std::int64_t partBytes, std::int64_t threads) {
  host::Result<host::FileHandle> file = rt::openAsFound(path, host::Access::Read, listed);
  if (!file)
    return file.error();
  host::Result<host::FileStamp> stamp = host::stampOf(file->native());
  if (!stamp)
    return stamp.error();
  Layout layout{std::move(*file), *stamp, {}};
  std::int64_t size = layout.stamp.size;
  if (threads > 0 && size > partBytes) {
    std::int64_t count = (size + partBytes - 1) / partBytes;
    count = (count + threads - 1) / threads * threads;
    count = std::min(count, size / std::max<std::int64_t>(partBytes / kShortestPartShare, 1));
    // A log that cannot be cut is one part: its scan meets the failure
    // again.
    if (host::Result<std::vector<std::int64_t>> starts =
            findCuts(layout.file.native(), size, static_cast<std::size_t>(count)))
      layout.starts = std::move(*starts);
  }
  RETURN_IF_ERROR(host::seekTo(layout.file.native(), 0));
  return layout;
}

} // namespace

struct OrderCheck::Part {
  std::int64_t start = 0;
  std::uint64_t limit = rt::LineReader::kWholeInput;
  // Pending: no one scans it yet. Ahead: a thread scans it. Here: the
  // showing thread scans it at the log's turn. Done: scanned.
  enum class State { Pending, Ahead, Here, Done } state = State::Pending;
  // A part checked ahead that could not be opened as the listed file is
  // checked by the showing thread, with the rest of the log; one whose
  // thread failed (it ran out of memory) ends the run with that failure at
  // its turn, as the showing thread's own would.
  enum class Outcome { Scanned, NotOpened, Failed } outcome = Outcome::Scanned;
  std::exception_ptr failure; // of a part that Failed
  bool firstKnown = false;    // `scan`'s first line may be read
  PartScan scan;
  bool holdsCrLf = true; // for a log of one part whose lines all hold an LF
  std::deque<Findings> batches;
  std::size_t queued = 0; // bytes of `batches`
  std::size_t held = 0;   // bytes of this part in held_
  std::atomic<bool> current{false};
  std::atomic<bool> cancelled{false};
};

struct OrderCheck::Log {
  ListedLog listed;
  std::size_t index = 0;
  std::string path; // the host's name of the file, once planned
  // The plan: opened, its stamp taken, cut into parts. Ahead: a thread
  // plans it; Here: the showing thread does.
  enum class Plan { None, Ahead, Here, Planned, Failed } plan = Plan::None;
  std::optional<host::Error> error; // why the plan failed
  host::FileStamp stamp;
  std::vector<std::shared_ptr<Part>> parts;
};

struct OrderCheck::Task {
  Log* log = nullptr;
  std::shared_ptr<Part> part; // none: plan the log
};

// The sink of a thread that checks ahead: regressions gather in a batch,
// which goes to the part's queue when it is full, or at a pause while the
// part is being shown. A cancelled part stops at the next pause.
class OrderCheck::WorkerSink final : public ScanSink {
public:
  WorkerSink(OrderCheck& check, Part& part, const PartScan& scan)
      : check_(check), part_(part), scan_(scan) {}
  void regression(std::uint64_t line, const Stamp& previous, std::string_view text) override {
    batch_.add(line, previous, text);
    if (batch_.bytes() >= kBatchBytes)
      handOver();
  }
  bool pause() override {
    if (!batch_.empty() && part_.current.load(std::memory_order_relaxed))
      handOver();
    return !part_.cancelled.load(std::memory_order_relaxed);
  }
  // Hands the batch over, then waits while the findings held are too many:
  // for the part being shown, its own; for a part ahead, all.
  void handOver() {
    std::unique_lock<std::mutex> lock(check_.mutex_);
    publish();
    check_.found_.notify_one();
    check_.room_.wait(lock, [&] {
      return part_.cancelled ||
             (part_.current ? part_.queued <= kShownAheadBytes : check_.held_ <= kAheadBytes);
    });
  }
  // Hands the batch to the part's queue; under the lock.
  void publish() {
    if (part_.cancelled) {
      batch_ = Findings();
      return;
    }
    if (!part_.firstKnown) { // a batch comes after the first line
      part_.scan.first = scan_.first;
      part_.scan.firstLine = scan_.firstLine;
      part_.firstKnown = true;
    }
    if (batch_.empty())
      return;
    std::size_t bytes = batch_.bytes();
    part_.batches.push_back(std::move(batch_));
    batch_ = Findings();
    part_.queued += bytes;
    part_.held += bytes;
    check_.held_ += bytes;
  }

private:
  OrderCheck& check_;
  Part& part_;
  const PartScan& scan_;
  Findings batch_;
};

// The sink of the showing thread: each regression is shown as it is found.
class OrderCheck::ShowingSink final : public ScanSink {
public:
  ShowingSink(FindingsView& view, const std::string& name, std::uint64_t base)
      : view_(view), name_(name), base_(base) {}
  void regression(std::uint64_t line, const Stamp& previous, std::string_view text) override {
    view_.regression(name_, base_ + line, text, previous);
    ++shown;
    view_.breakPoint();
  }
  bool pause() override {
    view_.breakPoint();
    return true;
  }
  std::uint64_t shown = 0;

private:
  FindingsView& view_;
  const std::string& name_;
  std::uint64_t base_;
};

OrderCheck::OrderCheck(std::vector<ListedLog> logs, unsigned threads, std::int64_t partBytes,
                       rt::LineReader::BeforeRead beforeRead)
    : threads_(threads), partBytes_(partBytes),
      reader_(host::kInvalidHandle, kReaderBlock, beforeRead) {
  logs_.resize(logs.size());
  for (std::size_t i = 0; i < logs.size(); ++i) {
    logs_[i].listed = std::move(logs[i]);
    logs_[i].index = i;
  }
  if (threads_ == 0)
    return;
  // The threads' stacks and allocations share the address space that the
  // process may take.
  host::shareAllocatorPool();
  for (unsigned i = 0; i < threads_; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break; // the threads there are check the logs
    }
  }
  if (workers_.empty())
    threads_ = 0;
}

OrderCheck::~OrderCheck() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (Log& log : logs_)
      cancel(log);
  }
  room_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

// A thread that checks logs ahead of their turns, in their order: it plans
// the next log, or scans the next part that no one scans.
void OrderCheck::work() {
  std::unique_ptr<rt::LineReader> reader;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Task task;
    room_.wait(lock, [&] { return stopping_ || nextTask(task); });
    if (stopping_)
      return;
    lock.unlock();
    host::FileHandle file;
    try {
      if (!reader)
        reader = std::make_unique<rt::LineReader>(host::kInvalidHandle, kReaderBlock);
      if (!task.part)
        task.part = plan(*task.log, file, By::Thread);
      if (task.part)
        scanAhead(*task.log, *task.part, std::move(file), *reader);
    } catch (...) {
      std::lock_guard<std::mutex> failed(mutex_);
      // A plan that failed is made again at the log's turn.
      if (!task.part) {
        task.log->plan = Log::Plan::Failed;
      } else {
        task.part->outcome = Part::Outcome::Failed;
        task.part->failure = std::current_exception();
        task.part->state = Part::State::Done;
      }
      found_.notify_one();
    }
    lock.lock();
  }
}

bool OrderCheck::mayRunAhead(std::size_t log) const {
  return log == current_ || held_ < kAheadBytes;
}

bool OrderCheck::nextTask(Task& task) {
  if (!pending_.empty()) {
    auto [index, k] = *pending_.begin();
    if (!mayRunAhead(index))
      return false;
    pending_.erase(pending_.begin());
    task.log = &logs_[index];
    task.part = task.log->parts[k];
    task.part->state = Part::State::Ahead;
    return true;
  }
  while (nextPlan_ < logs_.size() &&
         (logs_[nextPlan_].plan != Log::Plan::None || !logs_[nextPlan_].listed.ahead))
    ++nextPlan_;
  if (nextPlan_ == logs_.size() || !mayRunAhead(nextPlan_))
    return false;
  task.log = &logs_[nextPlan_++];
  task.log->plan = Log::Plan::Ahead;
  task.part = nullptr;
  return true;
}

// Opens the log, takes its stamp and cuts it into parts, the first of which
// `by` scans with `file` (the part given back, none when the log could not
// be opened); the others wait for a thread.
std::shared_ptr<OrderCheck::Part> OrderCheck::plan(Log& log, host::FileHandle& file, By by) {
  std::string path = rt::hostFileName(log.listed.name);
  host::Result<Layout> layout = layoutOf(path, log.listed.file, partBytes_, threads_);
  std::vector<std::shared_ptr<Part>> parts;
  if (layout) {
    const std::vector<std::int64_t>& starts = layout->starts;
    for (std::size_t k = 0; k <= starts.size(); ++k) {
      auto part = std::make_shared<Part>();
      part->start = k == 0 ? 0 : starts[k - 1];
      if (k < starts.size())
        part->limit = static_cast<std::uint64_t>(starts[k] - part->start);
      parts.push_back(std::move(part));
    }
    file = std::move(layout->file);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  log.path = std::move(path);
  log.stamp = layout ? layout->stamp : host::FileStamp{};
  log.error.reset();
  if (!layout)
    log.error = layout.error();
  else if (stopping_)
    log.error = host::ErrorKind::Interrupted; // the check ends
  if (log.error) {
    log.plan = Log::Plan::Failed;
    found_.notify_one();
    return nullptr;
  }
  log.parts = std::move(parts);
  log.parts.front()->state = by == By::Caller ? Part::State::Here : Part::State::Ahead;
  for (std::size_t k = 1; k < log.parts.size(); ++k)
    pending_.emplace(log.index, k);
  log.plan = Log::Plan::Planned;
  found_.notify_one();
  if (log.parts.size() > 1)
    room_.notify_all();
  return log.parts.front();
}

// Opens the log for one of its parts, unless `file` holds it open already,
// and moves to the part's start.
host::Result<void> OrderCheck::openPart(const Log& log, const Part& part, host::FileHandle& file) {
  if (!file.isOpen()) {
    host::Result<host::FileHandle> opened =
        rt::openAsFound(log.path, host::Access::Read, log.listed.file);
    if (!opened)
      return opened.error();
    file = std::move(*opened);
  }
  return host::seekTo(file.native(), part.start);
}

// Scans a part ahead of its log's turn: `file` is open for the first part,
// and each other part opens the log anew.
void OrderCheck::scanAhead(Log& log, Part& part, host::FileHandle file, rt::LineReader& reader) {
  if (!openPart(log, part, file)) {
    std::lock_guard<std::mutex> lock(mutex_);
    part.outcome = Part::Outcome::NotOpened;
    part.state = Part::State::Done;
    found_.notify_one();
    return;
  }
  PartScan scan;
  WorkerSink sink(*this, part, scan);
  reader.restart(file.native(), part.limit);
  scanPart(reader, Stamp(), sink, scan);
  // Whether a log of one part ends its lines in LF alone is known here.
  bool crlf = true;
  if (part.start == 0 && part.limit == rt::LineReader::kWholeInput && scan.lineFeeds &&
      !scan.plainLines)
    crlf = holdsCrLf(file.native());
  std::lock_guard<std::mutex> lock(mutex_);
  sink.publish();
  if (!part.cancelled) {
    part.firstKnown = scan.lines > 0;
    part.scan = std::move(scan);
    part.holdsCrLf = crlf;
    std::size_t footprint = sizeof(Part) + part.scan.firstLine.capacity();
    part.held += footprint;
    held_ += footprint;
  }
  part.state = Part::State::Done;
  found_.notify_one();
}

// Under the lock: no part of the log is scanned or held any more.
void OrderCheck::cancel(Log& log) {
  for (std::size_t k = 0; k < log.parts.size(); ++k) {
    Part& part = *log.parts[k];
    if (part.state == Part::State::Pending)
      pending_.erase({log.index, k});
    part.cancelled = true;
    held_ -= part.held;
    part.held = 0;
    part.batches.clear();
    part.queued = 0;
  }
  log.parts.clear();
  room_.notify_all();
}

// True when the log's name still denotes the file that was checked ahead,
// with the size and times it had then.
bool OrderCheck::unchangedSince(const Log& log) const {
  host::Result<host::FileId> id = host::identityAt(log.path);
  if (!id || !(*id == log.listed.file))
    return false;
  host::Result<host::FileStamp> stamp = host::stampOf(log.path);
  return stamp && *stamp == log.stamp;
}

void OrderCheck::waitFor(std::unique_lock<std::mutex>& lock, FindingsView& view) {
  found_.wait_for(lock, kPoll);
  lock.unlock();
  view.waiting();
  lock.lock();
}

CheckResult OrderCheck::check(std::size_t index, FindingsView& view) {
  Log& log = logs_[index];
  host::FileHandle file;
  std::unique_lock<std::mutex> lock(mutex_);
  current_ = index;
  room_.notify_all();
  while (log.plan == Log::Plan::Ahead)
    waitFor(lock, view);
  if (log.plan != Log::Plan::None) {
    // Checked ahead: valid if nothing changed since, else checked again.
    bool usable = log.plan == Log::Plan::Planned;
    if (usable) {
      lock.unlock();
      usable = unchangedSince(log);
      lock.lock();
    }
    if (!usable) {
      cancel(log);
      log.plan = Log::Plan::None;
    }
  }
  if (log.plan == Log::Plan::None) {
    log.plan = Log::Plan::Here;
    lock.unlock();
    static_cast<void>(plan(log, file, By::Caller));
    lock.lock();
  }
  CheckResult result;
  if (log.plan == Log::Plan::Failed) {
    lock.unlock();
    host::Error error = log.error.value_or(host::ErrorKind::Interrupted);
    if (error == host::ErrorKind::NoMemory)
      rt::raiseError(rt::kOutOfMemory, rt::Place::current());
    view.failed(log.listed.name, rt::hostErrorText(error), LogOpened::No, {});
    result.skipped = true;
    return result;
  }
  result = showParts(log, file, view, lock);
  cancel(log);
  return result;
}

// Shows the parts of a planned log in order: each part that a thread
// checked ahead as its findings come, and each part that no thread has
// begun after scanning it here. Under the lock, which it gives up while it
// shows and scans.
CheckResult OrderCheck::showParts(Log& log, host::FileHandle& file, FindingsView& view,
                                  std::unique_lock<std::mutex>& lock) {
  const std::string& name = log.listed.name;
  lock.unlock();
  view.begin(name);
  lock.lock();
  LogCount count;
  Stamp previous; // the stamp of the last line of the part before
  bool plainLines = false;
  bool lineFeeds = false;
  bool crlf = true;
  CheckResult result;
  std::vector<std::shared_ptr<Part>> parts = log.parts;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    Part& part = *parts[k];
    if (part.state == Part::State::Pending) {
      pending_.erase({log.index, k});
      part.state = Part::State::Here;
    }
    if (part.state != Part::State::Here) {
      showAhead(part, name, count, previous, view, lock);
      if (part.outcome == Part::Outcome::Failed)
        std::rethrow_exception(part.failure);
      if (part.outcome == Part::Outcome::NotOpened) {
        // The rest of the log in one pass, from this part on.
        for (std::size_t later = k + 1; later < parts.size(); ++later) {
          if (parts[later]->state == Part::State::Pending)
            pending_.erase({log.index, later});
          parts[later]->cancelled = true;
        }
        parts.resize(k + 1);
        part.limit = rt::LineReader::kWholeInput;
        part.state = Part::State::Here;
        part.outcome = Part::Outcome::Scanned;
      }
    }
    if (part.state == Part::State::Here) {
      lock.unlock();
      if (host::Result<void> opened = openPart(log, part, file); !opened) {
        view.failed(name, rt::hostErrorText(opened.error()), LogOpened::Yes, count);
        result.regressions = static_cast<rt::Counter>(count.regressions);
        result.skipped = true;
        lock.lock();
        return result;
      }
      ShowingSink sink(view, name, count.lines);
      reader_.restart(file.native(), part.limit);
      scanPart(reader_, previous, sink, part.scan);
      count.regressions += sink.shown;
      if (parts.size() == 1 && part.scan.lineFeeds && !part.scan.plainLines)
        part.holdsCrLf = holdsCrLf(file.native());
      lock.lock();
      part.state = Part::State::Done;
    }
    const PartScan& scan = part.scan;
    count.lines += scan.lines;
    plainLines |= scan.plainLines;
    lineFeeds |= scan.lineFeeds;
    crlf = part.holdsCrLf;
    if (scan.lines > 0)
      previous = scan.last;
    if (scan.end == ScanEnd::Complete)
      continue;
    if (scan.end == ScanEnd::TooLong || scan.end == ScanEnd::ReadFailed) {
      lock.unlock();
      view.failed(name,
                  scan.end == ScanEnd::TooLong
                      ? std::string(kTooLong)
                      : rt::hostErrorText(scan.error.value_or(host::ErrorKind::IoError)),
                  LogOpened::Yes, count);
      result.regressions = static_cast<rt::Counter>(count.regressions);
      result.skipped = true;
      lock.lock();
      return result;
    }
    break; // a Ctrl-Z ends the input
  }
  lock.unlock();
  // Only a log that held no plain line can be one whose lines end in LF.
  if (lineFeeds && !plainLines && parts.size() > 1) {
    host::Result<host::FileHandle> whole =
        rt::openAsFound(log.path, host::Access::Read, log.listed.file);
    crlf = !whole || holdsCrLf(whole->native());
  }
  result.lineFeedEnds = lineFeeds && !plainLines && !crlf;
  result.regressions = static_cast<rt::Counter>(count.regressions);
  view.end(name, count, result.lineFeedEnds);
  lock.lock();
  return result;
}

// Shows a part that a thread checks ahead, as its findings come: first the
// regression of its first line against the part before, then its batches.
void OrderCheck::showAhead(Part& part, const std::string& name, LogCount& count,
                           const Stamp& previous, FindingsView& view,
                           std::unique_lock<std::mutex>& lock) {
  part.current = true;
  room_.notify_all();
  std::uint64_t base = count.lines;
  bool boundary = false;
  for (;;) {
    if (!boundary && (part.firstKnown || part.state == Part::State::Done)) {
      boundary = true;
      if (part.firstKnown && part.scan.first < previous) {
        std::string text = part.scan.firstLine;
        lock.unlock();
        view.regression(name, base + 1, text, previous);
        ++count.regressions;
        view.breakPoint();
        lock.lock();
      }
      continue;
    }
    if (boundary && !part.batches.empty()) {
      Findings batch = std::move(part.batches.front());
      part.batches.pop_front();
      std::size_t bytes = batch.bytes();
      // The threads that wait for room learn when there is room again.
      bool heldTooMuch = held_ > kAheadBytes;
      bool queuedTooMuch = part.queued > kShownAheadBytes;
      part.queued -= bytes;
      part.held -= bytes;
      held_ -= bytes;
      if ((heldTooMuch && held_ <= kAheadBytes) ||
          (queuedTooMuch && part.queued <= kShownAheadBytes))
        room_.notify_all();
      lock.unlock();
      for (const Findings::Regression& regression : batch.regressions()) {
        view.regression(name, base + regression.line, batch.text(regression), regression.previous);
        ++count.regressions;
        view.breakPoint();
      }
      lock.lock();
      continue;
    }
    if (boundary && part.state == Part::State::Done)
      return;
    waitFor(lock, view);
  }
}

} // namespace logsan
