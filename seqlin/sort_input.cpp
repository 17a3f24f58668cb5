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
#include "common/line_reader.h"

#include <limits>
#include <memory>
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

// The bytes of the last line of `text` that ends in CR LF, or of its end.
std::string_view lastLine(std::string_view text) {
  std::size_t end = text.rfind("\r\n");
  if (end == std::string_view::npos || end == 0)
    return text.substr(0, end == 0 ? 0 : text.size());
  std::size_t before = text.rfind("\r\n", end - 1);
  std::size_t begin = before == std::string_view::npos ? 0 : before + 2;
  return text.substr(begin, end - begin);
}

// Runs before each read of standard input, which may wait for a long time.
void awaitInput() {
  if (!host::waitUntilReadable(host::standardInput()))
    throw Interrupted{};
}

// One input: standard input, or a file opened by its name.
class Input {
public:
  explicit Input(const std::string& name) : name_(name) {
    if (isStandard())
      return;
    if (host::HostError error = host::openForReading(name_, host::FinalLink::Followed, file_);
        error != host::HostError::None)
      fail("Fehler beim \x99"
           "ffnen der Datei " +
               name_,
           error);
  }

  bool isStandard() const { return name_ == kStandardInputName; }
  host::NativeHandle handle() const {
    return isStandard() ? host::standardInput() : file_.native();
  }
  std::string readAction() const {
    return isStandard() ? "Fehler beim Lesen der Eingabe" : "Fehler beim Lesen der Datei " + name_;
  }

private:
  std::string name_;
  host::FileHandle file_;
};

class Sort {
public:
  explicit Sort(const Options& options)
      : plan_(planMemory(options.memoryBudget, options.threads)), runs_(files_, plan_.runBuffer),
        batch_(plan_.lines, options.threads) {}

  void read(const std::string& name) {
    Input input(name);
    readViewed(input);
    readStream(input);
  }

  void write() {
    TextOutput output(plan_.outputBuffer);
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
  void readViewed(const Input& input) {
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
    checkBreak();
    std::size_t count = 0;
    taken += takeCommonLines(viewed.bytes().substr(taken), [&](std::string_view line) {
      if (++count % kLinesPerBreakCheck == 0)
        checkBreak();
      take(line, Placement::View);
    });
    std::int64_t next = viewed.start() + static_cast<std::int64_t>(taken);
    if (taken == 0)
      views_.pop_back(); // and `viewed` with it
    if (host::HostError error = host::seekTo(input.handle(), next); error != host::HostError::None)
      fail(input.readAction(), error);
  }

  // The lines from the handle's position to the end of the input, copied.
  void readStream(const Input& input) {
    rt::LineReader reader(input.handle(), plan_.inputBlock,
                          input.isStandard() ? &awaitInput : nullptr);
    for (;;) {
      checkBreak();
      std::string_view line;
      rt::LineReader::Status status =
          reader.readLine(line, std::numeric_limits<std::size_t>::max());
      if (status == rt::LineReader::Status::End)
        return;
      if (status != rt::LineReader::Status::Line)
        fail(input.readAction(), reader.hostError());
      take(line, Placement::Copy);
    }
  }

  MemoryPlan plan_;
  TempFiles files_;
  RunSet runs_;
  // The files whose lines the batch may view; they outlive it.
  std::vector<std::unique_ptr<host::FileView>> views_;
  Batch batch_;
  std::uint64_t outputBytes_ = 0;
};

} // namespace

void sortInput(const Options& options) {
  Sort sort(options);
  if (options.inputs.empty())
    sort.read(kStandardInputName);
  for (const std::string& name : options.inputs)
    sort.read(name);
  sort.write();
}

} // namespace seqlin
