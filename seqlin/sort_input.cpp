#include "seqlin/sort_input.h"

#include "seqlin/batch.h"
#include "seqlin/common_lines.h"
#include "seqlin/failure.h"
#include "seqlin/memory_plan.h"
#include "seqlin/merge.h"
#include "seqlin/run_file.h"
#include "seqlin/temp_files.h"
#include "seqlin/text_output.h"

#include "common/host/file.h"
#include "common/host/machine.h"
#include "common/host/terminal.h"
#include "common/line_feed_ends.h"
#include "common/line_reader.h"
#include "common/program_end.h"
#include "common/progress_line.h"
#include "common/tool_frame.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace seqlin {

namespace {

// Files viewed in memory at once at most: each view is a mapping of the
// process, of which the host gives a limited number. Beyond them, files
// are read.
constexpr std::size_t kMostViews = 256;
// Lines viewed between two looks at a break request.
constexpr std::size_t kLinesPerBreakCheck = 4096;

constexpr const char* kStandardInputName = "-";
// Standard input as messages name it.
constexpr const char* kStandardInputShown = "Standardeingabe";

// The bytes of the last line of `text` that ends in CR LF, or of its end.
std::string_view lastLine(std::string_view text) {
  std::size_t end = text.rfind("\r\n");
  if (end == std::string_view::npos || end == 0)
    return text.substr(0, end == 0 ? 0 : text.size());
  std::size_t before = text.rfind("\r\n", end - 1);
  std::size_t begin = before == std::string_view::npos ? 0 : before + 2;
  return text.substr(begin, end - begin);
}

// Runs before each read of standard input, which may wait for a long time:
// a break request ends the wait, and the sort.
void awaitInput() {
  if (!host::waitUntilReadable(host::standardInput()))
    rt::raiseBreakIfRequested();
}

// One input: standard input, or a file opened by its name.
class Input {
public:
  explicit Input(const std::string& name) : name_(name) {
    if (isStandard())
      return;
    host::Result<host::FileHandle> opened = host::openForReading(name_, host::FinalLink::Followed);
    if (!opened)
      fail("Fehler beim \x99"
           "ffnen der Datei " +
               name_,
           opened.error());
    file_ = std::move(*opened);
  }

  bool isStandard() const { return name_ == kStandardInputName; }
  host::NativeHandle handle() const {
    return isStandard() ? host::standardInput() : file_.native();
  }
  std::string readAction() const {
    return isStandard() ? "Fehler beim Lesen der Eingabe" : "Fehler beim Lesen der Datei " + name_;
  }
  std::string shownName() const { return isStandard() ? kStandardInputShown : name_; }

private:
  std::string name_;
  host::FileHandle file_;
};

class Sort {
public:
  explicit Sort(const Options& options)
      : plan_(planMemory(options.memoryBudget, options.threads)), runs_(files_, plan_.runBuffer),
        batch_(plan_.lines, options.threads) {
    // The progress goes to a terminal on standard error, unless the
    // sorted lines are shown on it too.
    if (rt::standardErrorIsTerminal() && !host::isTerminal(host::standardOutput()))
      progress_.emplace("seqlin: ");
  }

  bool showsProgress() const { return progress_.has_value(); }
  // The reading of inputs of `bytes` in all, 0 where they are not known.
  void beginReading(std::uint64_t bytes) {
    if (progress_)
      progress_->beginStage("gelesen", bytes);
  }

  void read(const std::string& name) {
    Input input(name);
    rt::LineFeedEnds lineFeeds;
    readViewed(input, lineFeeds);
    readStream(input, lineFeeds);
  }

  void write() {
    if (progress_)
      progress_->beginStage("geschrieben", outputBytes_);
    TextOutput output(plan_.outputBuffer, progress_ ? &*progress_ : nullptr);
    output.reserve(outputBytes_);
    if (runs_.empty()) {
      batch_.writeOutput(output, plan_.madeAhead);
    } else {
      if (!batch_.empty())
        spill();
      batch_.release();
      views_.clear();
      runs_.mergeInto(output);
    }
    output.finish();
    if (progress_)
      progress_->end();
  }

private:
  void take(std::string_view line, Placement placement) {
    outputBytes_ += textLineSize(line.size());
    if (batch_.add(line, placement))
      return;
    spill();
    // The lines viewed before this one are in the run now: what holds them
    // need not stay in memory.
    if (placement == Placement::View) {
      views_.erase(views_.begin(), views_.end() - 1);
      views_.back()->release(static_cast<std::size_t>(line.data() - views_.back()->bytes().data()));
    } else {
      views_.clear();
    }
    // Cannot fail: the batch is empty now, and an empty batch takes any line.
    static_cast<void>(batch_.add(line, placement));
  }

  void spill() {
    RunWriter run(files_, plan_.runBuffer);
    batch_.writeTo(run);
    batch_.clear();
    runs_.add(run.finish());
  }

  // The common lines at the beginning of a regular file that fits into the
  // budget, viewed where they lie; the handle's position then follows them.
  void readViewed(const Input& input, rt::LineFeedEnds& lineFeeds) {
    if (views_.size() == kMostViews)
      return;
    auto view = std::make_unique<host::FileView>(input.handle(), plan_.lines);
    if (view->bytes().empty())
      return;
    const host::FileView& viewed = *views_.emplace_back(std::move(view));
    // The lines of a log share with its first line about what its last
    // line does.
    std::string_view text = viewed.bytes();
    batch_.foresee(text.substr(0, text.find("\r\n")), lastLine(text));
    // Each common line is followed by its CR LF in the output as well.
    std::size_t taken = batch_.addViewed(viewed.bytes());
    outputBytes_ += taken;
    advance();
    rt::raiseBreakIfRequested();
    std::size_t count = 0;
    taken += takeCommonLines(viewed.bytes().substr(taken), [&](std::string_view line) {
      if (++count % kLinesPerBreakCheck == 0) {
        advance();
        rt::raiseBreakIfRequested();
      }
      take(line, Placement::View);
    });
    std::int64_t next = viewed.start() + static_cast<std::int64_t>(taken);
    if (taken == 0)
      views_.pop_back(); // and `viewed` with it
    else
      lineFeeds.seeCommonLine();
    if (host::Result<void> placed = host::seekTo(input.handle(), next); !placed)
      fail(input.readAction(), placed.error());
  }

  // The lines from the handle's position to the end of the input, copied;
  // then the line on standard error when the input's lines end in LF
  // alone.
  void readStream(const Input& input, rt::LineFeedEnds& lineFeeds) {
    rt::LineReader reader(input.handle(), plan_.inputBlock,
                          input.isStandard() ? &awaitInput : nullptr);
    for (std::size_t count = 0;; ++count) {
      rt::raiseBreakIfRequested();
      if (count % kLinesPerBreakCheck == 0)
        advance();
      std::string_view line;
      rt::LineReader::Status status =
          reader.readLine(line, std::numeric_limits<std::size_t>::max());
      if (status == rt::LineReader::Status::End)
        break;
      if (status != rt::LineReader::Status::Line)
        fail(input.readAction(), reader.hostError().value_or(host::ErrorKind::IoError));
      if (lineFeeds.watching()) [[unlikely]]
        lineFeeds.see(line);
      take(line, Placement::Copy);
    }
    if (lineFeeds.found(reader.ruledLineEndedInCrLf()))
      report("seqlin: " + input.shownName() + ": " + std::string(rt::kLineFeedEndsText));
  }

  // The bytes read so far, each line with its CR LF, to the progress line.
  void advance() {
    if (progress_)
      progress_->advance(outputBytes_);
  }

  // A line on standard error, below the progress line when there is one.
  void report(const std::string& line) {
    if (progress_)
      progress_->report(line);
    else
      rt::reportToolLine(line);
  }

  MemoryPlan plan_;
  TempFiles files_;
  RunSet runs_;
  // The files whose lines the batch may view; they outlive it.
  std::vector<std::unique_ptr<host::FileView>> views_;
  Batch batch_;
  std::uint64_t outputBytes_ = 0;
  // Last, so that the line is cleared before anything else ends.
  std::optional<rt::ProgressLine> progress_;
};

// The bytes of the inputs from where they will be read on, 0 when one of
// them does not say (a pipe). Each file is opened as its reading opens it;
// one that cannot be opened is left to its reading, which names it.
std::uint64_t inputBytes(const std::vector<std::string>& names) {
  std::uint64_t bytes = 0;
  for (const std::string& name : names) {
    host::FileHandle file;
    host::NativeHandle handle = host::standardInput();
    if (name != kStandardInputName) {
      host::Result<host::FileHandle> opened = host::openForReading(name, host::FinalLink::Followed);
      if (!opened)
        continue;
      file = std::move(*opened);
      handle = file.native();
    }
    host::Result<std::int64_t> position = host::positionOf(handle);
    host::Result<std::int64_t> length = host::lengthOf(handle);
    if (!position || !length)
      return 0;
    bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(*length - *position, 0));
  }
  return bytes;
}

} // namespace

void sortInput(const Options& options) {
  Sort sort(options);
  std::vector<std::string> names = options.inputs;
  if (names.empty())
    names.emplace_back(kStandardInputName);
  if (sort.showsProgress())
    sort.beginReading(inputBytes(names));
  for (const std::string& name : names)
    sort.read(name);
  sort.write();
}

} // namespace seqlin
