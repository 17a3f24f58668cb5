// The main sequence of logsan: banner, listing, name table, the check and
// repair of every name but the last, and the run log.

#include "logsan/banner.h"
#include "logsan/clock_text.h"
#include "logsan/log_files.h"
#include "logsan/logsan.h"
#include "logsan/repair.h"

#include "common/channels.h"
#include "common/file_name.h"
#include "common/host/clock.h"
#include "common/host/file.h"
#include "common/program.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>

namespace logsan {

namespace {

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

} // namespace

void run(CommandRunner& runner) {
  using rt::kConsole;
  rt::printText(kConsole, "", true);
  rt::checkBreak();
  rt::printText(kConsole, kTitle, true);
  rt::printText(kConsole,
                std::string(kMakerNotice) + ", Version " + std::string(kVersion) +
                    std::string(kVersionDate),
                true);
  rt::printText(kConsole, "Siehe auch " + std::string(kWebAddress), true);
  rt::checkBreak();

  // One run per folder. The lock goes with the process; where the folder
  // cannot be locked at all, the checks of each repair still hold.
  host::FileHandle folderLock;
  if (host::lockDirectory(".", folderLock) == host::HostError::Busy) {
    rt::printText(kConsole, "logsan l\x84uft in diesem Ordner bereits.", true);
    rt::endProgram(1);
  }
  rt::checkBreak();

  runner.run("dir *.orv /b >logsan.tmp", rt::Place::current());
  rt::checkBreak();

  // First pass over the listing: the number of names.
  rt::openChannel("I", kListingChannel, kListing);
  rt::Counter n = 0;
  while (!rt::isAtEnd(kListingChannel)) {
    rt::checkBreak();
    rt::readLine(kListingChannel);
    ++n;
  }
  rt::closeChannels({kListingChannel});
  rt::checkBreak();

  rt::openChannel("A", kLogChannel, kRunLog);
  rt::printText(kLogChannel, "===", true);
  rt::printText(kLogChannel, stampRecord("Start"), true);
  rt::closeChannels({kLogChannel});
  rt::checkBreak();

  std::vector<std::string> names;
  try {
    names.resize(static_cast<std::size_t>(n) + 1);
  } catch (const std::bad_alloc&) {
    rt::raiseError(rt::kOutOfMemory, rt::Place::current());
  }
  rt::checkBreak();

  // Second pass: the names, in the order of the listing.
  rt::openChannel("I", kListingChannel, kListing);
  n = 0;
  while (!rt::isAtEnd(kListingChannel)) {
    rt::checkBreak();
    std::string_view name = rt::readLine(kListingChannel);
    ++n;
    if (static_cast<std::size_t>(n) >= names.size())
      rt::raiseError(rt::kSubscriptOutOfRange, rt::Place::current());
    names[static_cast<std::size_t>(n)].assign(name);
  }
  rt::closeChannels({kListingChannel});
  rt::checkBreak();

  // Byte order; equal names are equal bytes, so any sort gives the order.
  std::sort(names.begin() + 1, names.begin() + 1 + n,
            [](const std::string& a, const std::string& b) { return rt::compareText(a, b) < 0; });
  rt::checkBreak();

  rt::printText(kConsole, "Dateien:", false);
  rt::printNumber(kConsole, n, true);
  rt::checkBreak();

  // A listing cut short (a full disk, a name it could not hold) is no
  // clean run: what it has is checked all the same.
  bool incomplete = false;
  std::optional<std::size_t> unlisted =
      logFilesNotListed(std::span(names).subspan(1, static_cast<std::size_t>(n)));
  if (!unlisted) {
    rt::printText(kConsole, "Der Ordner kann nicht mit der Liste logsan.tmp verglichen werden.",
                  true);
    incomplete = true;
  } else if (*unlisted > 0) {
    rt::printText(kConsole,
                  "Die Liste logsan.tmp ist unvollst\x84ndig: " +
                      rt::digitsForm(static_cast<rt::Counter>(*unlisted)) +
                      " .orv-Datei(en) des Ordners fehlen darin.",
                  true);
    incomplete = true;
  }
  rt::checkBreak();

  for (rt::Counter f = 1; f <= n - 1; ++f) {
    rt::checkBreak();
    const std::string& name = names[static_cast<std::size_t>(f)];
    // One odd name does not stop the check of the others.
    if (std::optional<std::string_view> why = whySkipped(name)) {
      rt::printText(kConsole, "", true);
      rt::printText(kConsole,
                    name +
                        " \x81"
                        "bergangen (" +
                        std::string(*why) + ").",
                    true);
      incomplete = true;
      continue;
    }
    if (checkOrder(name) > 0) {
      rt::checkBreak();
      // Once begun, a repair is finished and judged before anything ends
      // the run but a break.
      rt::StepUnderWay repair;
      incomplete |= repairFile(name, runner) == RepairOutcome::Refused;
    }
  }
  rt::checkBreak();

  rt::openChannel("A", kLogChannel, kRunLog);
  rt::printText(kLogChannel, rt::digitsForm(n) + " Dateien verarbeitet.", true);
  rt::printText(kLogChannel, stampRecord("End"), true);
  rt::closeChannels({kLogChannel});
  rt::checkBreak();

  rt::printText(kConsole, "", true);
  rt::endProgram(incomplete ? 1 : 0);
}

} // namespace logsan
