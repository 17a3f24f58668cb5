#include "common/progress_line.h"

#include "common/host/file.h"
#include "common/host/terminal.h"
#include "common/number_text.h"
#include "common/tool_frame.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace rt {

namespace {

// Work that ends within this time shows no line at all.
constexpr std::chrono::seconds kFirstShown{1};
constexpr std::chrono::milliseconds kShownAgain{250};

} // namespace

bool standardErrorIsTerminal() {
  return host::isTerminal(host::standardError());
}

ProgressLine::ProgressLine(std::string prefix) : prefix_(std::move(prefix)) {
  // Without a thread the work goes on without a line.
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
  }
}

ProgressLine::~ProgressLine() {
  end();
  if (thread_.joinable())
    thread_.join();
}

void ProgressLine::beginStage(std::string_view done, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  stage_ = done;
  total_ = total;
  bytes_.store(0, std::memory_order_relaxed);
}

void ProgressLine::report(std::string_view line) {
  std::lock_guard lock(mutex_);
  show({});
  reportToolLine(line);
}

void ProgressLine::end() {
  {
    std::lock_guard lock(mutex_);
    if (ending_)
      return;
    ending_ = true;
    show({});
  }
  ended_.notify_all();
}

void ProgressLine::run() {
  std::unique_lock lock(mutex_);
  auto next = std::chrono::steady_clock::now() + kFirstShown;
  std::string last;
  while (!ended_.wait_until(lock, next, [this] { return ending_; })) {
    std::string now = text();
    if (now != last || shown_ == 0)
      show(now);
    last = std::move(now);
    next = std::chrono::steady_clock::now() + kShownAgain;
  }
}

std::string ProgressLine::text() const {
  std::uint64_t bytes = bytes_.load(std::memory_order_relaxed);
  std::string line = prefix_;
  if (total_ != 0)
    line += std::to_string(std::min<std::uint64_t>(100, bytes * 100 / total_)) + " %";
  else
    line += groupedDigits(bytes) + " Bytes";
  if (!stage_.empty())
    line += " " + stage_;
  return line;
}

void ProgressLine::show(const std::string& text) {
  if (text.empty() && shown_ == 0)
    return;
  // The line is written over from its beginning, the rest of what it
  // showed with blanks; the cursor stays at its beginning.
  std::string bytes = "\r" + text;
  bytes.append(shown_ > text.size() ? shown_ - text.size() : 0, ' ');
  bytes += '\r';
  static_cast<void>(writeToolText(host::standardError(), bytes));
  shown_ = text.size();
}

} // namespace rt
