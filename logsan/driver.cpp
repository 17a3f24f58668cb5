// The main sequence of logsan: banner, folder lock, listing, name table,
// the check and repair of every name but the last, and the run log. Each
// phase is a step, and a break check follows every step. A check only lists
// the folder itself and writes no file.

#include "logsan/banner.h"
#include "logsan/clock_text.h"
#include "logsan/log_files.h"
#include "logsan/logsan.h"
#include "logsan/order_check.h"
#include "logsan/repair.h"
#include "logsan/showing.h"

#include "common/channels.h"
#include "common/console.h"
#include "common/file_name.h"
#include "common/host/clock.h"
#include "common/host/file.h"
#include "common/host/held_file.h"
#include "common/host/held_names.h"
#include "common/host/machine.h"
#include "common/host/path.h"
#include "common/host_error_text.h"
#include "common/program.h"
#include "common/work_files.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string>

namespace logsan {

namespace {

using rt::kConsole;

constexpr int kListingChannel = 1;
constexpr int kLogChannel = 6;
constexpr const char* kRunLog = "logsan.log";

// "Start" or "End" with the date and time read anew for the record.
std::string stampRecord(std::string_view label) {
  host::LocalTime date = host::localTime();
  std::string text = std::string(label) + " " + dateText(date) + " ";
  host::LocalTime time = host::localTime();
  return text + timeText(time);
}

// Why a listed name is not checked: it is no plain entry of the folder (a
// path, "." or ".."), it is not a regular log file, the name rules refuse
// it, or a repair's command could not hold it.
std::optional<std::string_view> whySkipped(const std::string& name) {
  constexpr std::string_view kBadName = "unzul\x84ssiger Dateiname";
  if (!host::isPlainName(name))
    return kBadName;
  if (host::isListedWithoutForm(name))
    return "Name in der Codepage der Liste nicht darstellbar";
  if (!host::exactNameInTextCodePage(name))
    return "Name in Codepage 850 nicht darstellbar";
  if (!isLogFile(name))
    return "keine regul\x84re .orv-Datei";
  if (!rt::isValidFileName(name))
    return kBadName;
  if (!fitsRepairCommands(name))
    return "Name zu lang f\x81r eine Befehlszeile";
  return std::nullopt;
}

// The files of the current folder that keep a log's original beside it,
// in byte order.
std::vector<std::string> keptOriginals() {
  host::Result<std::vector<std::string>> listed = host::listDirectory(".");
  if (!listed)
    return {};
  std::vector<std::string> names = std::move(*listed);
  std::erase_if(names, [](const std::string& name) {
    return !hasLogEnding(host::originalKeptFor(name)) ||
           host::entryKind(name) != host::EntryKind::Regular;
  });
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return rt::compareText(a, b) < 0; });
  return names;
}

// The logs are checked ahead on every processor that the run may use; on
// one, each at its turn.
unsigned checkThreads() {
  unsigned processors = host::usableProcessors();
  return processors > 1 ? processors : 0;
}

void flushConsoleBeforeRead() {
  rt::console().flushIfDue();
}

class Run {
public:
  Run(CommandRunner& runner, RunMode mode, Report report)
      : runner_(runner), mode_(mode),
        showing_(report == Report::Json ? Showing::Form::Json : Showing::Form::Console,
                 mode == RunMode::Repair ? Showing::Records::Kept : Showing::Records::None) {}

  int perform() {
    const bool console = !showing_.isJson();
    const bool keepsFiles = mode_ == RunMode::Repair;
    if (console)
      step(&Run::showBanner);
    if (!lockFolder())
      return kStatusTrouble;
    rt::checkBreak();
    if (keepsFiles) {
      step(&Run::removeLeftCopies);
      step(&Run::recoverOriginals);
    }
    step(&Run::nameKeptOriginals);
    if (keepsFiles) {
      step(&Run::makeListing);
      step(&Run::countNames);
      step(&Run::writeStartRecord);
      step(&Run::makeNameTable);
      step(&Run::readNames);
    } else {
      step(&Run::listFolder);
    }
    step(&Run::sortNames);
    if (console)
      step(&Run::showCount);
    if (keepsFiles)
      step(&Run::compareWithFolder);
    step(&Run::noteLogFiles);
    step(&Run::checkEachLog);
    if (keepsFiles)
      step(&Run::writeEndRecord);
    if (console)
      step(&Run::closeLastLine);
    return status_;
  }

private:
  // One phase of the run, and the break check that follows every step.
  void step(void (Run::*phase)()) {
    (this->*phase)();
    rt::checkBreak();
  }

  // What the run found adds to its exit status: the greater wins.
  void note(int status) { status_ = std::max(status_, status); }

  void showBanner() {
    rt::printText(kConsole, "", rt::LineEnd::Yes);
    rt::checkBreak();
    rt::printBanner(kBanner);
  }

  // One run per folder: false, when another run holds it, after a line
  // that says so. The lock goes with the process; where the folder cannot
  // be locked at all, the checks of each repair still hold.
  [[nodiscard]] bool lockFolder() {
    host::Result<host::FileHandle> lock = host::lockDirectory(".");
    if (lock.failedWith(host::ErrorKind::Busy)) {
      rt::console().notice("logsan l\x84uft in diesem Ordner bereits.");
      return false;
    }
    if (lock)
      folderLock_ = std::move(*lock);
    return true;
  }

  // Hidden new versions of the work files that a run ended by force left;
  // a look at the folder leaves them to the next repair.
  void removeLeftCopies() {
    const std::string_view workFiles[] = {rt::kListingFile, rt::kReportFile, rt::kSortedFile,
                                          rt::kStagingCopy, rt::kFilteredFile};
    rt::removeLeftCopies(".", workFiles);
  }

  // Originals that a repair of an earlier run, ended by force, left aside
  // go back; one whose name another file bears stays, and is named.
  void recoverOriginals() {
    for (const host::LeftOriginal& left : host::recoverLeftOriginals(".")) {
      rt::console().notice(host::nameInTextCodePage(left.name) +
                           ": Das Original einer abgebrochenen Reparatur steht in " +
                           host::nameInTextCodePage(host::nameOf(left.keptAt)) +
                           ", der Name ist belegt.");
      recovered_.emplace_back(host::nameOf(left.keptAt));
      note(kStatusTrouble);
    }
  }

  // Every original that a repair kept beside its log is named at every
  // run, a look too, until a person moves it.
  void nameKeptOriginals() {
    for (const std::string& kept : keptOriginals()) {
      if (std::find(recovered_.begin(), recovered_.end(), kept) != recovered_.end())
        continue;
      showing_.keptOriginal(std::string(host::originalKeptFor(kept)), kept);
      note(kStatusTrouble);
    }
  }

  // The listing goes into a new file of the run's own, which nobody else
  // may write: the run acts on the names it holds.
  void makeListing() {
    listing_ = rt::workFileOrRaise(
        rt::kListingFile, rt::makeWorkFile(rt::kListingFile, {.writer = rt::Writer::Command}));
    const rt::Place place = rt::Place::current();
    if (rt::CommandOutcome listed =
            runner_.run("dir *.orv /b >" + std::string(rt::kListingFile), place);
        !listed.started())
      rt::raiseStartFailure(listed, place);
  }

  // First pass over the listing: the number of names.
  void countNames() {
    rt::openWorkFileForInput(kListingChannel, listing_);
    n_ = 0;
    while (!rt::isAtEnd(kListingChannel)) {
      rt::checkBreak();
      rt::readLine(kListingChannel);
      ++n_;
    }
    rt::closeChannels({kListingChannel});
  }

  void writeStartRecord() {
    rt::openChannel("A", kLogChannel, kRunLog);
    rt::printText(kLogChannel, "===", rt::LineEnd::Yes);
    rt::printText(kLogChannel, stampRecord("Start"), rt::LineEnd::Yes);
    rt::closeChannels({kLogChannel});
  }

  void makeNameTable() {
    try {
      names_.resize(static_cast<std::size_t>(n_) + 1);
    } catch (const std::bad_alloc&) {
      rt::raiseError(rt::kOutOfMemory, rt::Place::current());
    }
  }

  // Second pass: the names, in the order of the listing.
  void readNames() {
    rt::openWorkFileForInput(kListingChannel, listing_);
    n_ = 0;
    while (!rt::isAtEnd(kListingChannel)) {
      rt::checkBreak();
      std::string_view name = rt::readLine(kListingChannel);
      ++n_;
      if (static_cast<std::size_t>(n_) >= names_.size())
        rt::raiseError(rt::kSubscriptOutOfRange, rt::Place::current());
      names_[static_cast<std::size_t>(n_)].assign(name);
    }
    rt::closeChannels({kListingChannel});
  }

  // A check lists the folder itself, by the rules of the listing command,
  // so that it needs only read access and writes nothing.
  void listFolder() {
    host::Result<std::vector<std::string>> names = listLogFiles();
    if (!names)
      rt::raiseError(rt::kPathFileAccessError, rt::Place::current(),
                     {host::absolutePath("."), rt::hostErrorText(names.error())});
    names_.resize(names->size() + 1);
    std::move(names->begin(), names->end(), names_.begin() + 1);
    n_ = static_cast<rt::Counter>(names->size());
  }

  // Byte order; equal names are equal bytes, so any sort gives the order.
  void sortNames() {
    std::sort(names_.begin() + 1, names_.begin() + 1 + n_,
              [](const std::string& a, const std::string& b) { return rt::compareText(a, b) < 0; });
  }

  void showCount() {
    rt::printText(kConsole, "Dateien:", rt::LineEnd::No);
    rt::printNumber(kConsole, n_, rt::LineEnd::Yes);
  }

  // A listing cut short (a full disk, a name it could not hold) is no
  // clean run: what it has is checked all the same.
  void compareWithFolder() {
    std::optional<std::size_t> unlisted =
        logFilesNotListed(std::span(names_).subspan(1, static_cast<std::size_t>(n_)));
    if (!unlisted) {
      rt::console().notice("Der Ordner kann nicht mit der Liste logsan.tmp verglichen werden.");
      note(kStatusTrouble);
    } else if (*unlisted > 0) {
      rt::console().notice("Die Liste logsan.tmp ist unvollst\x84ndig: " +
                           rt::digitsForm(static_cast<rt::Counter>(*unlisted)) +
                           " .orv-Datei(en) des Ordners fehlen darin.");
      note(kStatusTrouble);
    }
  }

  // The file that each name to check denotes as it is listed and compared
  // with the folder: the check reads only that file under the name.
  void noteLogFiles() {
    if (n_ > 1)
      files_ = filesNamed(std::span(names_).subspan(1, static_cast<std::size_t>(n_ - 1)));
  }

  // Every name but the last: its check, and its repair when it goes
  // backwards. One odd name or one bad log does not stop the check of the
  // others. The logs are checked ahead on other threads while one is shown
  // or repaired; each log's findings are shown at its turn.
  void checkEachLog() {
    std::vector<ListedLog> logs;
    for (rt::Counter f = 1; f <= n_ - 1; ++f) {
      const std::string& name = names_[static_cast<std::size_t>(f)];
      logs.push_back({name, files_[static_cast<std::size_t>(f - 1)], !whySkipped(name)});
    }
    OrderCheck checks(std::move(logs), checkThreads(), OrderCheck::kPartBytes,
                      &flushConsoleBeforeRead);
    for (rt::Counter f = 1; f <= n_ - 1; ++f) {
      showing_.breakPoint();
      const std::string& name = names_[static_cast<std::size_t>(f)];
      if (std::optional<std::string_view> why = whySkipped(name)) {
        showing_.skipped(name, *why);
        note(kStatusTrouble);
        continue;
      }
      CheckResult checked = checks.check(static_cast<std::size_t>(f - 1), showing_);
      if (checked.lineFeedEnds || checked.skipped)
        note(kStatusTrouble);
      if (checked.skipped || checked.regressions == 0)
        continue;
      showing_.breakPoint();
      if (mode_ == RunMode::CheckOnly) {
        // JSON Lines say it of themselves.
        if (!showing_.isJson())
          rt::console().quietNotice(host::nameInTextCodePage(name) + " geht zur\x81" +
                                    "ck: " + std::to_string(checked.regressions) +
                                    " Zeile(n) im Datum kleiner als der Vorg\x84nger.");
        note(kStatusRegressed);
        continue;
      }
      // A log whose findings the report file could not take is not
      // repaired, and the report file needs a person.
      if (!showing_.reportWithheld().empty()) {
        static_cast<void>(refuse(name, showing_.reportWithheld()));
        note(kStatusTrouble);
        continue;
      }
      // Once begun, a repair is finished and judged before anything but a
      // break ends the run.
      rt::StepUnderWay repair;
      if (repairFile(name, runner_) == RepairOutcome::Refused)
        note(kStatusRegressed);
    }
    if (n_ > 0)
      showing_.lastNotChecked(names_[static_cast<std::size_t>(n_)]);
    showing_.finish();
  }

  void writeEndRecord() {
    rt::openChannel("A", kLogChannel, kRunLog);
    rt::printText(kLogChannel, rt::digitsForm(n_) + " Dateien verarbeitet.", rt::LineEnd::Yes);
    rt::printText(kLogChannel, stampRecord("End"), rt::LineEnd::Yes);
    rt::closeChannels({kLogChannel});
  }

  void closeLastLine() { rt::printText(kConsole, "", rt::LineEnd::Yes); }

  CommandRunner& runner_;
  RunMode mode_;
  Showing showing_;
  host::FileHandle folderLock_;
  rt::WorkFile listing_;
  std::vector<std::string> names_;
  std::vector<host::FileId> files_; // of names 1 to n - 1
  rt::Counter n_ = 0;
  int status_ = kStatusClean;
  std::vector<std::string> recovered_; // originals named as a crash's leftovers
};

} // namespace

int run(CommandRunner& runner, RunMode mode, Report report) {
  return Run(runner, mode, report).perform();
}

} // namespace logsan
