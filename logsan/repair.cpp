#include "logsan/repair.h"

#include "logsan/line_census.h"
#include "logsan/repair_room.h"

#include "common/channels.h"
#include "common/command.h"
#include "common/host/attributes.h"
#include "common/host/file.h"
#include "common/host/held_file.h"
#include "common/host_error_text.h"
#include "common/program.h"
#include "common/work_files.h"

#include "common/host/path.h"
#include "common/host/process.h"

#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>

namespace logsan {

namespace {

// The name under which the copy takes linedrop's output.
constexpr const char* kCopySource = "linedrop.out";

constexpr std::string_view kChanged = "Datei w\x84hrend der Reparatur ge\x84ndert";
constexpr std::string_view kTaken = "Name von einer anderen Datei belegt";

std::string sortCommand(const std::string& quoted) {
  return "seqlin.exe <" + quoted + " >" + std::string(rt::kSortedFile);
}

// The reason of a refusal that a work file gives: its name and the cause.
std::string workFileReason(std::string_view file, std::string_view cause) {
  return std::string(file) + ": " + std::string(cause);
}

std::string copyCommand(const std::string& quoted) {
  return "copy " + std::string(kCopySource) + " " + quoted;
}

// The refusal when the original could not be put back at its name: where
// its lines are now. Without a file of their own, the sorter's output holds
// them as they were when the repair began.
RepairOutcome refuseUnrestored(const std::string& name, std::string_view reason,
                               host::HostError error, const std::string& keptAt, bool changed) {
  std::string where = !keptAt.empty() ? "in " + std::string(host::nameOf(keptAt))
                      : changed
                          ? "vom Beginn der Reparatur sortiert in " + std::string(rt::kSortedFile)
                          : "sortiert in " + std::string(rt::kSortedFile);
  if (error == host::HostError::Replaced && !keptAt.empty()) {
    rt::printText(rt::kConsole,
                  name + " nicht repariert (" + std::string(kTaken) + "), die Zeilen stehen " +
                      where + ".",
                  true);
    return RepairOutcome::Refused;
  }
  rt::printText(rt::kConsole,
                name + " nicht repariert (" + std::string(reason) +
                    "); Wiederherstellung fehlgeschlagen (" +
                    std::string(rt::hostErrorText(error)) + "), die Zeilen stehen " + where + ".",
                true);
  return RepairOutcome::Refused;
}

// Before the copy nothing may have touched the log.
bool isUnchanged(host::NativeHandle original, const host::FileStamp& stamp) {
  host::FileStamp now;
  return host::stampOf(original, now) == host::HostError::None && now == stamp;
}

// True when the file on `landed` begins with the bytes of the file that the
// copy was to take them from: the copy's own result, however wrong. A file
// that another program put at the log's name is not.
bool isCopyOf(host::NativeHandle landed, const std::string& sourceName) {
  Digest source;
  Digest found;
  bool longer = false;
  if (!digestOf(sourceName, Digest{.size = std::numeric_limits<std::int64_t>::max()}, source,
                longer) ||
      host::seekTo(landed, 0) != host::HostError::None)
    return false;
  return digestOf(landed, source, false, found, longer) && found == source;
}

// Puts the original back in place of the landed file (none: at the free
// name) and refuses the repair for `reason`.
RepairOutcome putBack(const std::string& name, host::HeldFile& original, host::FileHandle landed,
                      std::int64_t appendedFrom, std::string_view reason, bool changed) {
  std::string keptAt;
  host::HostError error = original.putBack(std::move(landed), appendedFrom, keptAt);
  if (error == host::HostError::Replaced && keptAt.empty())
    error = original.keepAside(keptAt) == host::HostError::None ? host::HostError::Replaced : error;
  if (error != host::HostError::None)
    return refuseUnrestored(name, reason, error, keptAt, changed);
  return refuse(name, reason);
}

// Judges the file that bears the log's name after the copy: the expected
// result, with the original still giving its census; lines that a writer
// appended to the new file after it took the log's place count as the
// writer's. Otherwise the original goes back in place of the copy's result,
// and only of that: a file that another program put at the name stays, and
// the original's lines go to a file of their own.
RepairOutcome judgeLanding(const std::string& name, const std::string& path,
                           host::HeldFile& original, const LogCensus& census,
                           const Digest& expected) {
  // The original is read again on a thread of its own while the landed
  // file is read here.
  std::future<bool> originalRead;
  try {
    originalRead =
        std::async(std::launch::async, [&] { return stillHolds(original.handle(), census); });
  } catch (const std::system_error&) {
    originalRead =
        std::async(std::launch::deferred, [&] { return stillHolds(original.handle(), census); });
  }
  host::FileHandle landed;
  bool landedOpen = host::openExisting(path, host::Access::Read, landed) == host::HostError::None;
  Digest landedDigest;
  bool longer = false;
  bool matches = landedOpen && digestOf(landed.native(), expected, false, landedDigest, longer) &&
                 landedDigest == expected;
  bool intact = originalRead.get();
  if (!landedOpen) {
    // No file bears the name: the copy made none, and the original goes
    // back at its name.
    return putBack(name, original, {}, 0, intact ? "Kopie fehlgeschlagen" : kChanged, !intact);
  }
  if (host::isSameFile(landed.native(), original.handle())) {
    // Nothing took the log's place: the copy failed, or it wrote into the
    // log itself, where the original cannot be put back from.
    if (intact)
      return refuse(name, "Kopie fehlgeschlagen");
    return matches ? RepairOutcome::Repaired : refuse(name, kChanged);
  }
  if (matches && intact) {
    host::HostError error = original.release();
    if (error == host::HostError::None)
      return RepairOutcome::Repaired;
    // A result that cannot take the original's attributes is no repair:
    // the original goes back in its place.
    if (error == host::HostError::AttributesNotKept)
      return putBack(name, original, std::move(landed), expected.size, "Kopie fehlgeschlagen",
                     false);
    return refuseUnrestored(name, "Kopie fehlerhaft", error, {}, false);
  }
  std::string_view reason = intact ? "Kopie fehlerhaft" : kChanged;
  std::int64_t appendedFrom = expected.size;
  if (!matches) {
    if (!isCopyOf(landed.native(), kCopySource)) {
      std::string keptAt;
      host::HostError error = original.keepAside(keptAt);
      return refuseUnrestored(name, reason,
                              error == host::HostError::None ? host::HostError::Replaced : error,
                              keptAt, !intact);
    }
    if (host::lengthOf(landed.native(), appendedFrom) != host::HostError::None)
      appendedFrom = 0;
  }
  return putBack(name, original, std::move(landed), appendedFrom, reason, !intact);
}

// Empties the work files of an unfinished repair: the sorter's output on
// `sorted`, which the run made, and linedrop's copy and output where they
// are the user's own.
void emptyWorkFiles(host::NativeHandle sorted) {
  // A file that cannot be emptied keeps its bytes; the refusal says what
  // failed.
  static_cast<void>(host::truncateAt(sorted, 0));
  for (std::string_view name : {rt::kStagingCopy, rt::kFilteredFile}) {
    host::FileHandle file;
    if (host::openExisting(host::resolveName(name), host::Access::Write, file) ==
            host::HostError::None &&
        host::isOwnFile(file.native()))
      static_cast<void>(host::truncateAt(file.native(), 0));
  }
}

// Runs `read` on a thread of its own while `command` runs, where a thread
// can be had; otherwise the command first, then `read` between the steps.
template <typename Read> auto readBeside(const Read& read, const std::function<void()>& command) {
  std::future<std::invoke_result_t<const Read&, Reading>> beside;
  try {
    beside = std::async(std::launch::async, read, Reading::BesideCommand);
  } catch (const std::system_error&) {
    command();
    return read(Reading::BetweenSteps);
  }
  command();
  return beside.get();
}

} // namespace

RepairOutcome refuse(const std::string& name, std::string_view reason) {
  rt::printText(rt::kConsole,
                name + " nicht repariert (" + std::string(reason) +
                    "), die Datei bleibt unver\x84ndert.",
                true);
  return RepairOutcome::Refused;
}

int InterpreterRunner::run(std::string_view commandLine, rt::Place place) {
  return rt::runCommand(commandLine, place);
}

bool isQuotable(std::string_view name) {
  return host::standsLiterallyInQuotes(name);
}

bool fitsRepairCommands(std::string_view name) {
  std::string quoted = "\"" + std::string(name) + "\"";
  return sortCommand(quoted).size() <= rt::kMaxCommandLine &&
         copyCommand(quoted).size() <= rt::kMaxCommandLine;
}

RepairOutcome repairFile(const std::string& name, CommandRunner& runner, rt::Place place) {
  if (!isQuotable(name))
    return refuse(name, "Name nicht in Anf\x81hrungszeichen darstellbar");
  const std::string quoted = "\"" + name + "\"";
  const std::string path = host::resolveName(name);
  rt::checkBreak();

  // The census of the log is taken while the sorter reads it too.
  host::HeldFile original;
  LogCensus census;
  if (original.hold(path) != host::HostError::None || !beginCensus(original.handle(), census))
    return refuse(name, "Datei nicht lesbar");
  // Nothing is written for a repair that would not fit.
  if (std::optional<std::string> lack = lackOfRoom(path, census.stamp.size))
    return refuse(name, *lack);
  // The sorter's output holds the log's lines: a new file of the run's
  // own, which no one may read who may not read the log.
  rt::WorkFile sortedFile;
  std::string cause;
  if (!rt::makeWorkFile(rt::kSortedFile, {.model = original.handle()}, sortedFile, cause))
    return refuse(name, workFileReason(rt::kSortedFile, cause));
  // Until the copy, a step that fails leaves the log as it was, and the
  // work files hold no line that it does not hold: when the disk ran short
  // of room, the ones the repair began are emptied, so that it leaves no
  // full disk behind.
  auto refuseUnfinished = [&](std::string_view reason) {
    if (isShortOfRoom(path, census.stamp.size))
      emptyWorkFiles(sortedFile.file.native());
    return refuse(name, reason);
  };
  CensusResult taken =
      readBeside([&](Reading reading) { return takeLogCensus(original.handle(), census, reading); },
                 [&] { runner.run(sortCommand(quoted), place); });
  rt::checkBreak();
  switch (taken) {
  case CensusResult::Taken:
    break;
  case CensusResult::Unreadable:
    return refuseUnfinished("Datei nicht lesbar");
  case CensusResult::DataAfterEndMark:
    return refuseUnfinished("Daten nach dem Dateiende-Zeichen Strg+Z");
  case CensusResult::Changed:
    return refuseUnfinished(kChanged);
  }

  // The census of the sorter's output, the file that the run made, is taken
  // while linedrop reads it too.
  host::FileHandle sortedRead;
  if (!rt::reopenWorkFile(sortedFile, sortedRead, cause))
    return refuseUnfinished(workFileReason(rt::kSortedFile, cause));
  SortedCensus sorted;
  bool read = readBeside(
      [&](Reading reading) { return takeSortedCensus(sortedRead.native(), sorted, reading); },
      [&] { runner.run("call linedrop.exe seqlin.out", place); });
  rt::checkBreak();
  if (!read || !(sorted.pieces == census.pieces) || !sorted.ordered)
    return refuseUnfinished("Sortierung unvollst\x84ndig");

  // linedrop's output must be a file that no one but the user wrote.
  constexpr std::string_view kFilterIncomplete = "Ergebnis von linedrop unvollst\x84ndig";
  rt::WorkFile filteredFile;
  if (!rt::openOwnWrittenFile(rt::kFilteredFile, filteredFile, cause))
    return refuseUnfinished(cause.empty() ? std::string(kFilterIncomplete)
                                          : workFileReason(rt::kFilteredFile, cause));
  Digest filtered;
  bool longer = false;
  if (!digestOf(filteredFile.file.native(), sorted.filtered, true, filtered, longer) || longer ||
      !(filtered == sorted.filtered))
    return refuseUnfinished(kFilterIncomplete);
  rt::checkBreak();

  // The program that writes the log may still be appending to it. The copy
  // replaces only the file it finds at the name when it starts, and the
  // landing is judged whatever the command's end.
  if (!isUnchanged(original.handle(), census.stamp) ||
      original.beforeCopy() != host::HostError::None)
    return refuse(name, kChanged);
  runner.run(copyCommand(quoted), place);
  RepairOutcome outcome = judgeLanding(name, path, original, census, sorted.filtered);
  rt::checkBreak();
  return outcome;
}

} // namespace logsan
