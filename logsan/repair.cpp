#include "logsan/repair.h"

#include "logsan/line_census.h"
#include "logsan/repair_room.h"

#include "common/channels.h"
#include "common/command.h"
#include "common/console.h"
#include "common/file_name.h"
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
constexpr std::string_view kCopyFailed = "Kopie fehlgeschlagen";
constexpr std::string_view kCopyWrong = "Kopie fehlerhaft";
constexpr std::string_view kOpenForWriting = "Datei von einem anderen Programm zum Schreiben ge\x94"
                                             "ffnet";
constexpr std::string_view kUnchanged = ", die Datei bleibt unver\x84ndert.";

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

// The refusal on the console: one line that names the file and the reason,
// and what became of the file (by default: it stays as it was); shown also
// in quiet mode.
RepairOutcome refuseWith(const std::string& name, std::string_view reason,
                         std::string_view outcome) {
  rt::console().notice(host::nameInTextCodePage(name) + " nicht repariert (" + std::string(reason) +
                       ")" + std::string(outcome));
  return RepairOutcome::Refused;
}

// A step whose cause the host names: the step, a colon and the cause.
std::string failedStep(std::string_view step, const host::Error& error) {
  return std::string(step) + ": " + rt::hostErrorText(error);
}

// Why a command of the repair did not run: its interpreter could not be
// started.
std::string notStarted(const rt::CommandOutcome& outcome) {
  return failedStep("Befehlsinterpreter nicht startbar",
                    outcome.startError.value_or(host::ErrorKind::Other));
}

// Whether the held log still gives the census that the repair took of it.
enum class SinceCensus { Unchanged, Changed };

// The refusal when the original could not be put back at its name: where
// its lines are now. Without a file of their own, the sorter's output holds
// them as they were when the repair began.
RepairOutcome refuseUnrestored(const std::string& name, std::string_view reason,
                               const host::Error& error, const std::string& keptAt,
                               SinceCensus log) {
  std::string where = !keptAt.empty() ? "in " + host::nameInTextCodePage(host::nameOf(keptAt))
                      : log == SinceCensus::Changed
                          ? "vom Beginn der Reparatur sortiert in " + std::string(rt::kSortedFile)
                          : "sortiert in " + std::string(rt::kSortedFile);
  return refuseWith(name, reason,
                    "; Wiederherstellung fehlgeschlagen (" + rt::hostErrorText(error) +
                        "), die Zeilen stehen " + where + ".");
}

// A repair that stands, in quiet mode, where the commands' output that
// shows it at length is not seen.
void showRepaired(const std::string& name, const SortedCensus& sorted) {
  rt::console().quietNotice(host::nameInTextCodePage(name) +
                            " repariert: " + std::to_string(sorted.lines) + " Zeile(n), " +
                            std::to_string(sorted.repeats) + " doppelte entfernt.");
}

// The refusal that names the file of its own where the original's bytes
// went, beside another file at the log's name.
RepairOutcome refuseKeptAt(const std::string& name, std::string_view reason,
                           const std::string& keptAt) {
  return refuseWith(name, reason,
                    ", die Zeilen stehen in " + host::nameInTextCodePage(host::nameOf(keptAt)) +
                        ".");
}

// The file at the log's name stays, and the original's bytes go to a file
// of their own beside it, which the refusal names.
RepairOutcome keepAside(const std::string& name, host::HeldFile& original, std::string_view reason,
                        SinceCensus log) {
  host::Result<std::string> keptAt = original.keepAside();
  if (!keptAt)
    return refuseUnrestored(name, reason, keptAt.error(), {}, log);
  return refuseKeptAt(name, reason, *keptAt);
}

// Why the log could not be held, or made ready for the copy: what the host
// tells of another program's hold, or else `otherwise`.
std::string holdReason(const host::Error& error, std::string_view otherwise) {
  switch (error.kind()) {
  case host::ErrorKind::Busy:
    return std::string(kOpenForWriting);
  case host::ErrorKind::HeldOpen:
  case host::ErrorKind::BackupNameTaken:
    return rt::hostErrorText(error);
  default:
    return std::string(otherwise);
  }
}

// Before the copy nothing may have touched the log.
bool isUnchanged(host::NativeHandle original, const host::FileStamp& stamp) {
  host::Result<host::FileStamp> now = host::stampOf(original);
  return now && *now == stamp;
}

// The file that the copy is to take its bytes from, as it was right before
// the copy.
struct SourceNote {
  bool taken = false;
  host::FileId id;
  host::FileStamp stamp;
};

SourceNote noteSource() {
  SourceNote note;
  host::Result<host::FileHandle> source =
      host::openExisting(host::resolveName(kCopySource), host::Access::Read);
  if (!source)
    return note;
  host::Result<host::FileId> id = host::identityOf(source->native());
  host::Result<host::FileStamp> stamp = host::stampOf(source->native());
  if (!id || !stamp)
    return note;
  return {true, *id, *stamp};
}

// True when the copy's source is still the file noted before the copy,
// unchanged, and holds exactly the expected result: then the copy can have
// written nothing else.
bool sourceStillGives(const SourceNote& note, const Digest& expected) {
  if (!note.taken)
    return false;
  host::Result<host::FileHandle> source =
      host::openExisting(host::resolveName(kCopySource), host::Access::Read);
  if (!source)
    return false;
  host::Result<host::FileId> id = host::identityOf(source->native());
  if (!id || !(*id == note.id))
    return false;
  host::Result<Beginning> read = digestOf(source->native(), expected.size, Reading::BesideCommand);
  if (!read || !(read->digest == expected) || read->longer)
    return false;
  host::Result<host::FileStamp> after = host::stampOf(source->native());
  return after && *after == note.stamp;
}

// How the copy's interpreter ended, as the landing reads it: whether it
// reported a failure, and which. A break that ended it says nothing about
// the copy.
struct CopyEnd {
  bool failed = false;
  std::string reason;
};

CopyEnd copyEndOf(const rt::CommandOutcome& outcome) {
  if (!outcome.started())
    return {true, notStarted(outcome)};
  bool failed = outcome.exitStatus > 0 && !outcome.endedByBreak;
  return {failed, std::string(kCopyFailed)};
}

// Runs `read` on a thread of its own, or, where none can be had, when the
// result is asked for.
template <typename Read> std::future<std::invoke_result_t<const Read&>> beside(const Read& read) {
  try {
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read);
  }
}

// Puts the original back in place of the landed file (none: at the free
// name) and refuses the repair for `reason`.
RepairOutcome putBack(const std::string& name, host::HeldFile& original, host::FileHandle landed,
                      std::int64_t appendedFrom, std::string_view reason, SinceCensus log) {
  host::Result<void> back = original.putBack(std::move(landed), appendedFrom);
  if (back.failedWith(host::ErrorKind::Replaced)) {
    // Another program's file bears the name, and stays.
    if (original.keptAt().empty())
      return keepAside(name, original, kTaken, log);
    return refuseKeptAt(name, kTaken, original.keptAt());
  }
  if (!back)
    return refuseUnrestored(name, reason, back.error(), original.keptAt(), log);
  if (!original.displaced().empty())
    return refuseWith(name, reason,
                      std::string(kUnchanged.substr(0, kUnchanged.size() - 1)) +
                          "; die Datei eines anderen Programms steht jetzt in " +
                          host::nameInTextCodePage(host::nameOf(original.displaced())) + ".");
  return refuse(name, reason);
}

// Judges a landed file that does not begin with the expected result by the
// copy's source as it is now: a file that is the beginning of the source
// (the empty file included) is the copy's own result cut short; one with
// all of the source's bytes is the copy's result of a source that changed,
// but only where the source is at least as long as the expected result,
// since a short one proves nothing; any other file is another program's.
RepairOutcome judgeOtherBytes(const std::string& name, host::HeldFile& original,
                              host::FileHandle landed, const Digest& expected, SinceCensus log,
                              const CopyEnd& copy) {
  OverlapFound found;
  host::Result<host::FileHandle> source =
      host::openExisting(host::resolveName(kCopySource), host::Access::Read);
  host::Result<std::int64_t> landedLength = host::lengthOf(landed.native());
  if (source && landedLength)
    found = overlapOf(landed.native(), source->native());
  std::string_view reason;
  switch (found.overlap) {
  case Overlap::Shorter:
    reason = copy.failed ? std::string_view(copy.reason) : kCopyFailed;
    break;
  case Overlap::Same:
    reason = kCopyWrong;
    break;
  case Overlap::Longer:
    if (found.modelLength < expected.size)
      return keepAside(name, original, kTaken, log);
    reason = kCopyWrong;
    break;
  case Overlap::Differs:
  case Overlap::Unreadable:
    return keepAside(name, original, kTaken, log);
  }
  // None of its bytes is shown to be a writer's.
  return putBack(name, original, std::move(landed), *landedLength,
                 log == SinceCensus::Unchanged ? reason : kChanged, log);
}

// Judges the file that bears the log's name after the copy: the expected
// result, with the original still giving its census; bytes after it count
// as a writer's, appended to the new file after it took the log's place,
// only when the copy's source still holds exactly the expected result.
// Otherwise the original goes back in place of the copy's result, and only
// of that: a file that another program put at the name stays, and the
// original's lines go to a file of their own. A landed file that cannot be
// examined is no proof either way: it stays, and so do the original's
// lines beside it.
RepairOutcome judgeLanding(const std::string& name, const std::string& path,
                           host::HeldFile& original, const LogCensus& census,
                           const Digest& expected, const SourceNote& source, const CopyEnd& copy) {
  // The original and the copy's source are read again on threads of their
  // own while the landed file is read here.
  auto originalRead = beside([&] { return stillHolds(original.handle(), census); });
  auto sourceRead = beside([&] { return sourceStillGives(source, expected); });
  host::Result<host::FileHandle> opened = host::openExisting(path, host::Access::Read);
  host::Result<host::FileId> examined = host::ErrorKind::Other;
  host::Result<Beginning> read = host::ErrorKind::Other;
  if (opened)
    examined = host::identityOf(opened->native());
  if (opened && examined)
    read = digestOf(opened->native(), expected.size, Reading::BesideCommand);
  bool intact = originalRead.get();
  SinceCensus log = intact ? SinceCensus::Unchanged : SinceCensus::Changed;
  bool sourceIntact = sourceRead.get();
  std::string_view failed = copy.failed ? std::string_view(copy.reason) : kCopyFailed;

  if (opened.failedWith(host::ErrorKind::NotFound)) {
    // No file bears the name: the copy made none, and the original goes
    // back at its name.
    return putBack(name, original, {}, 0, intact ? failed : kChanged, log);
  }
  if (!opened)
    return keepAside(name, original,
                     failedStep("Ergebnis der Kopie nicht zu \x94"
                                "ffnen",
                                opened.error()),
                     log);
  if (!examined)
    return keepAside(name, original,
                     failedStep("Ergebnis der Kopie nicht zu pr\x81"
                                "fen",
                                examined.error()),
                     log);
  if (!read)
    return keepAside(name, original, failedStep("Ergebnis der Kopie nicht lesbar", read.error()),
                     log);

  host::FileHandle landed = std::move(*opened);
  bool begins = read->digest == expected;
  // Bytes after the expected result did not come through the copy.
  bool shownWhole = begins && (!read->longer || sourceIntact);
  if (host::isSameFile(landed.native(), original.handle())) {
    // Nothing took the log's place: the copy failed, or it wrote into the
    // log itself, where the original cannot be put back from.
    if (intact)
      return refuse(name, failed);
    return shownWhole ? RepairOutcome::Repaired : refuse(name, kChanged);
  }
  if (!begins)
    return judgeOtherBytes(name, original, std::move(landed), expected, log, copy);
  if (shownWhole && intact && !copy.failed) {
    host::Result<void> released = original.release();
    if (released)
      return RepairOutcome::Repaired;
    // A result that cannot take the original's attributes is no repair:
    // the original goes back in its place.
    if (released.failedWith(host::ErrorKind::AttributesNotKept))
      return putBack(name, original, std::move(landed), expected.size, kCopyFailed,
                     SinceCensus::Unchanged);
    return refuseUnrestored(name, kCopyWrong, released.error(), {}, SinceCensus::Unchanged);
  }
  std::string_view reason = !intact ? kChanged : !shownWhole ? kCopyWrong : failed;
  std::int64_t appendedFrom = expected.size;
  // Bytes that may have come through the copy go nowhere.
  if (!shownWhole) {
    host::Result<std::int64_t> length = host::lengthOf(landed.native());
    if (!length)
      return keepAside(name, original, reason, log);
    appendedFrom = *length;
  }
  return putBack(name, original, std::move(landed), appendedFrom, reason, log);
}

// Empties the work files of an unfinished repair: the sorter's output
// `sorted`, which the run made, where it still bears its name, and
// linedrop's copy and output where they are the user's own.
void emptyWorkFiles(const rt::WorkFile& sorted) {
  // A file that cannot be emptied keeps its bytes; the refusal says what
  // failed.
  if (host::Result<host::FileHandle> sortedFile =
          rt::openAsFound(rt::hostFileName(sorted.name), host::Access::Write, sorted.id))
    static_cast<void>(host::truncateAt(sortedFile->native(), 0));
  for (std::string_view name : {rt::kStagingCopy, rt::kFilteredFile}) {
    host::Result<host::FileHandle> file =
        host::openExisting(host::resolveName(name), host::Access::Write);
    if (file && host::isOwnFile(file->native()))
      static_cast<void>(host::truncateAt(file->native(), 0));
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
  return refuseWith(name, reason, kUnchanged);
}

rt::CommandOutcome InterpreterRunner::run(std::string_view commandLine, rt::Place place) {
  return rt::startCommand(commandLine, place);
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
  if (host::Result<void> held = original.hold(path); !held)
    return refuse(name, holdReason(held.error(), "Datei nicht lesbar"));
  host::Result<LogCensus> begun = beginCensus(original.handle());
  if (!begun)
    return refuse(name, "Datei nicht lesbar");
  LogCensus census = *begun;
  // Nothing is written for a repair that would not fit.
  if (std::optional<std::string> lack = lackOfRoom(path, census.stamp.size))
    return refuse(name, *lack);
  // The sorter's output holds the log's lines: a new file of the run's
  // own, which no one may read who may not read the log.
  host::Result<rt::WorkFile, rt::WorkFileCause> made = rt::makeWorkFile(
      rt::kSortedFile, {.model = original.handle(), .writer = rt::Writer::Command});
  if (!made)
    return refuse(name, workFileReason(rt::kSortedFile, made.error()));
  const rt::WorkFile sortedFile = std::move(*made);
  // Until the copy, a step that fails leaves the log as it was, and the
  // work files hold no line that it does not hold: when the disk ran short
  // of room, the ones the repair began are emptied, so that it leaves no
  // full disk behind.
  auto refuseUnfinished = [&](std::string_view reason) {
    if (isShortOfRoom(path, census.stamp.size))
      emptyWorkFiles(sortedFile);
    return refuse(name, reason);
  };
  rt::CommandOutcome sort;
  host::Result<Pieces, CensusFailure> taken =
      readBeside([&](Reading reading) { return takeLogCensus(original.handle(), census, reading); },
                 [&] { sort = runner.run(sortCommand(quoted), place); });
  rt::checkBreak();
  if (!sort.started())
    return refuse(name, notStarted(sort));
  if (!taken) {
    switch (taken.error()) {
    case CensusFailure::Unreadable:
      return refuseUnfinished("Datei nicht lesbar");
    case CensusFailure::DataAfterEndMark:
      return refuseUnfinished("Daten nach dem Dateiende-Zeichen Strg+Z");
    case CensusFailure::Changed:
      return refuseUnfinished(kChanged);
    }
  }
  census.pieces = *taken;

  // The census of the sorter's output, the file that the run made, is taken
  // while linedrop reads it too.
  host::Result<host::FileHandle, rt::WorkFileCause> sortedRead = rt::reopenWorkFile(sortedFile);
  if (!sortedRead)
    return refuseUnfinished(workFileReason(rt::kSortedFile, sortedRead.error()));
  rt::CommandOutcome filter;
  std::optional<SortedCensus> read =
      readBeside([&](Reading reading) { return takeSortedCensus(sortedRead->native(), reading); },
                 [&] { filter = runner.run("call linedrop.exe seqlin.out", place); });
  rt::checkBreak();
  if (!filter.started())
    return refuse(name, notStarted(filter));
  if (!read || !(read->pieces == census.pieces) || !read->ordered)
    return refuseUnfinished("Sortierung unvollst\x84ndig");
  const SortedCensus& sorted = *read;

  // linedrop's output must be a file that no one but the user wrote.
  constexpr std::string_view kFilterIncomplete = "Ergebnis von linedrop unvollst\x84ndig";
  host::Result<rt::WorkFile, rt::WorkFileCause> filteredFile =
      rt::openOwnWrittenFile(rt::kFilteredFile);
  if (!filteredFile)
    return refuseUnfinished(filteredFile.error().empty()
                                ? std::string(kFilterIncomplete)
                                : workFileReason(rt::kFilteredFile, filteredFile.error()));
  host::Result<Beginning> filtered =
      digestOf(filteredFile->file.native(), sorted.filtered.size, Reading::BetweenSteps);
  if (!filtered || filtered->longer || !(filtered->digest == sorted.filtered))
    return refuseUnfinished(kFilterIncomplete);
  rt::checkBreak();

  // The program that writes the log may still be appending to it, or hold
  // it open to write to it later. The copy replaces only the file it finds
  // at the name when it starts, and the landing is judged whatever the
  // command's end.
  if (!isUnchanged(original.handle(), census.stamp))
    return refuse(name, kChanged);
  if (host::Result<void> ready = original.beforeCopy(); !ready)
    return original.keptAt().empty() ? refuse(name, holdReason(ready.error(), kChanged))
                                     : refuseKeptAt(name, kTaken, original.keptAt());
  SourceNote source = noteSource();
  CopyEnd copy = copyEndOf(runner.run(copyCommand(quoted), place));
  RepairOutcome outcome = judgeLanding(name, path, original, census, sorted.filtered, source, copy);
  if (outcome == RepairOutcome::Repaired)
    showRepaired(name, sorted);
  rt::checkBreak();
  return outcome;
}

} // namespace logsan
