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
#include "common/host/machine.h"
#include "common/host/path.h"
#include "common/host_error_text.h"
#include "common/program.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>

namespace logsan {

namespace {

using rt::kConsole;

constexpr int kListingChannel = 1;
constexpr int kLogChannel = 6;
constexpr const char* kListing = "logsan.tmp";
constexpr const char* kRunLog = "logsan.log";

// "Start" or "End" with the date and time read anew for the record.
std::string stampRecord(std::string_view label) {
  host::LocalTime date = host::localTime();
  std::string text = std::string(label) + " " + dateText(date) + " ";
  host::LocalTime time = host::localTime();
  return text + timeText(time);
}

// Why a listed name is not checked: it is not a regular log file, the name
// rules refuse it, or a repair's command could not hold it.
std::optional<std::string_view> whySkipped(const std::string& name) {
  if (!isLogFile(name))
    return "keine regul\x84re .orv-Datei";
  if (!rt::isValidFileName(name))
    return "unzul\x84ssiger Dateiname";
  if (!fitsRepairCommands(name))
    return "Name zu lang f\x81r eine Befehlszeile";
  return std::nullopt;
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

  [[noreturn]] void perform() {
    const bool console = !showing_.isJson();
    const bool keepsFiles = mode_ == RunMode::Repair;
    if (console)
      step(&Run::showBanner);
    step(&Run::lockFolder);
    if (keepsFiles) {
      step(&Run::recoverOriginals);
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
    rt::endProgram(incomplete_ || regressed_ ? 1 : 0);
  }

private:
  // One phase of the run, and the break check that follows every step.
  void step(void (Run::*phase)()) {
    (this->*phase)();
    rt::checkBreak();
  }

  void showBanner() {
    rt::printText(kConsole, "", true);
    rt::checkBreak();
    rt::printBanner(kBanner);
  }

  // One run per folder. The lock goes with the process; where the folder
  // cannot be locked at all, the checks of each repair still hold.
  void lockFolder() {
    if (host::lockDirectory(".", folderLock_) == host::HostError::Busy) {
      rt::printText(kConsole, "logsan l\x84uft in diesem Ordner bereits.", true);
      rt::endProgram(1);
    }
  }

  // Originals that a repair of an earlier run, ended by force, left aside
  // go back; one whose name another file bears stays, and is named.
  void recoverOriginals() {
    for (const host::LeftOriginal& left : host::recoverLeftOriginals(".")) {
      rt::printText(kConsole,
                    left.name + ": Das Original einer abgebrochenen Reparatur steht in " +
                        std::string(host::nameOf(left.keptAt)) + ", der Name ist belegt.",
                    true);
      incomplete_ = true;
    }
  }

  void makeListing() {
    runner_.run("dir *.orv /b >logsan.tmp", rt::Place::current());
    // No listing in a folder that takes no new file: the report's file is
    // missing, its cause the folder.
    if (host::entryKind(kListing) == host::EntryKind::Missing && !host::mayCreateIn("."))
      rt::raiseError(rt::kFileNotFound, rt::Place::current(),
                     {kListing, "Zugriff verweigert (der Ordner nimmt keine neue Datei an)"});
  }

  // First pass over the listing: the number of names.
  void countNames() {
    rt::openChannel("I", kListingChannel, kListing);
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
    rt::printText(kLogChannel, "===", true);
    rt::printText(kLogChannel, stampRecord("Start"), true);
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
    rt::openChannel("I", kListingChannel, kListing);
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
    std::vector<std::string> names;
    if (host::HostError error = listLogFiles(names); error != host::HostError::None)
      rt::raiseError(rt::kPathFileAccessError, rt::Place::current(),
                     {host::absolutePath("."), std::string(rt::hostErrorText(error))});
    names_.resize(names.size() + 1);
    std::move(names.begin(), names.end(), names_.begin() + 1);
    n_ = static_cast<rt::Counter>(names.size());
  }

  // Byte order; equal names are equal bytes, so any sort gives the order.
  void sortNames() {
    std::sort(names_.begin() + 1, names_.begin() + 1 + n_,
              [](const std::string& a, const std::string& b) { return rt::compareText(a, b) < 0; });
  }

  void showCount() {
    rt::printText(kConsole, "Dateien:", false);
    rt::printNumber(kConsole, n_, true);
  }

  // A listing cut short (a full disk, a name it could not hold) is no
  // clean run: what it has is checked all the same.
  void compareWithFolder() {
    std::optional<std::size_t> unlisted =
        logFilesNotListed(std::span(names_).subspan(1, static_cast<std::size_t>(n_)));
    if (!unlisted) {
      rt::printText(kConsole, "Der Ordner kann nicht mit der Liste logsan.tmp verglichen werden.",
                    true);
      incomplete_ = true;
    } else if (*unlisted > 0) {
      rt::printText(kConsole,
                    "Die Liste logsan.tmp ist unvollst\x84ndig: " +
                        rt::digitsForm(static_cast<rt::Counter>(*unlisted)) +
                        " .orv-Datei(en) des Ordners fehlen darin.",
                    true);
      incomplete_ = true;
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
        incomplete_ = true;
        continue;
      }
      CheckResult checked = checks.check(static_cast<std::size_t>(f - 1), showing_);
      incomplete_ |= checked.lineFeedEnds || checked.skipped;
      if (checked.skipped || checked.regressions == 0)
        continue;
      showing_.breakPoint();
      if (mode_ == RunMode::CheckOnly) {
        regressed_ = true;
        continue;
      }
      // Once begun, a repair is finished and judged before anything but a
      // break ends the run.
      rt::StepUnderWay repair;
      incomplete_ |= repairFile(name, runner_) == RepairOutcome::Refused;
    }
    if (n_ > 0)
      showing_.lastNotChecked(names_[static_cast<std::size_t>(n_)]);
    showing_.finish();
  }

  void writeEndRecord() {
    rt::openChannel("A", kLogChannel, kRunLog);
    rt::printText(kLogChannel, rt::digitsForm(n_) + " Dateien verarbeitet.", true);
    rt::printText(kLogChannel, stampRecord("End"), true);
    rt::closeChannels({kLogChannel});
  }

  void closeLastLine() { rt::printText(kConsole, "", true); }

  CommandRunner& runner_;
  RunMode mode_;
  Showing showing_;
  host::FileHandle folderLock_;
  std::vector<std::string> names_;
  std::vector<host::FileId> files_; // of names 1 to n - 1
  rt::Counter n_ = 0;
  bool incomplete_ = false; // a name or log left out, or a repair refused
  bool regressed_ = false;  // a log goes backwards and stays so
};

} // namespace

void run(CommandRunner& runner, RunMode mode, Report report) {
  Run(runner, mode, report).perform();
}

} // namespace logsan
