#include "logsan/repair.h"

#include "logsan/line_census.h"
#include "logsan/restore.h"

#include "common/channels.h"
#include "common/command.h"
#include "common/host/file.h"
#include "common/host_error_text.h"
#include "common/program.h"

#include <functional>
#include <future>
#include <system_error>
#include <type_traits>

namespace logsan {

namespace {

constexpr const char* kSorted = "seqlin.out";
constexpr const char* kFiltered = "LINEDROP.out";

constexpr std::string_view kChanged = "Datei w\x84hrend der Reparatur ge\x84ndert";

// The refusal on the console: one line that names the file and the reason.
RepairOutcome refuse(const std::string& name, std::string_view reason) {
  rt::printText(rt::kConsole,
                name + " nicht repariert (" + std::string(reason) +
                    "), die Datei bleibt unver\x84ndert.",
                true);
  return RepairOutcome::Refused;
}

// The refusal when not even the original could be put back: where its
// lines are now. Without the kept temporary file, the sorter's output holds
// them as they were when the repair began.
RepairOutcome refuseUnrestored(const std::string& name, std::string_view reason,
                               const Restored& restored, bool changed) {
  std::string where = !restored.leftAt.empty() ? "in " + restored.leftAt
                      : changed ? std::string("vom Beginn der Reparatur sortiert in ") + kSorted
                                : std::string("sortiert in ") + kSorted;
  rt::printText(
      rt::kConsole,
      name + " nicht repariert (" + std::string(reason) + "); Wiederherstellung fehlgeschlagen (" +
          std::string(rt::hostErrorText(restored.error)) + "), die Zeilen stehen " + where + ".",
      true);
  return RepairOutcome::Refused;
}

// Before the copy nothing may have touched the log. The copy itself takes
// a name from it, which moves its change time: after the copy only its
// bytes count.
bool isUnchanged(const host::FileHandle& original, const host::FileStamp& stamp,
                 bool afterCopy = false) {
  host::FileStamp now;
  return host::stampOf(original.native(), now) == host::HostError::None &&
         (afterCopy ? now.sameBytes(stamp) : now == stamp);
}

// Judges the file that bears the log's name after the copy: the expected
// result, with the original unchanged meanwhile; lines that a writer
// appended to the new file after it took the log's place count as the
// writer's. Anything else puts the original back.
RepairOutcome judgeLanding(const std::string& name, const std::string& path,
                           const host::FileHandle& original, const host::FileStamp& stamp,
                           const Digest& expected) {
  host::FileHandle landed;
  bool opened = host::openExisting(path, host::Access::Read, landed) == host::HostError::None;
  Digest found;
  bool longer = false;
  bool matches =
      opened && digestOf(landed.native(), expected, false, found, longer) && found == expected;
  bool unchanged = isUnchanged(original, stamp, true);
  if (opened && host::isSameFile(landed.native(), original.native())) {
    // Nothing took the log's place: the copy failed, or it wrote into the
    // log itself, where the original cannot be put back from.
    if (unchanged)
      return refuse(name, "Kopie fehlgeschlagen");
    return matches ? RepairOutcome::Repaired : refuse(name, kChanged);
  }
  if (matches && unchanged)
    return RepairOutcome::Repaired;
  std::string_view reason = unchanged ? "Kopie fehlerhaft" : kChanged;
  Restored restored = restoreOriginal(
      path, original.native(), matches ? landed.native() : host::kInvalidHandle, expected.size);
  if (restored.error != host::HostError::None)
    return refuseUnrestored(name, reason, restored, !unchanged);
  return refuse(name, reason);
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

int InterpreterRunner::run(std::string_view commandLine, rt::Place place) {
  return rt::runCommand(commandLine, place);
}

bool isQuotable(std::string_view name) {
  for (char c : name)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20)
      return false;
  return true;
}

RepairOutcome repairFile(const std::string& name, CommandRunner& runner, rt::Place place) {
  if (!isQuotable(name))
    return refuse(name, "Name nicht in Anf\x81hrungszeichen darstellbar");
  const std::string quoted = "\"" + name + "\"";
  const std::string path = host::resolveName(name);
  rt::checkBreak();

  // The census of the log is taken while the sorter reads it too.
  host::FileHandle original;
  LogCensus census;
  if (!openForCensus(path, original, census))
    return refuse(name, "Datei nicht lesbar");
  CensusResult taken =
      readBeside([&](Reading reading) { return takeLogCensus(original, census, reading); },
                 [&] { runner.run("seqlin.exe <" + quoted + " >seqlin.out", place); });
  rt::checkBreak();
  switch (taken) {
  case CensusResult::Taken:
    break;
  case CensusResult::Unreadable:
    return refuse(name, "Datei nicht lesbar");
  case CensusResult::DataAfterEndMark:
    return refuse(name, "Daten nach dem Dateiende-Zeichen Strg+Z");
  case CensusResult::Changed:
    return refuse(name, kChanged);
  }

  // The census of the sorter's output is taken while linedrop reads it too.
  SortedCensus sorted;
  bool read =
      readBeside([&](Reading reading) { return takeSortedCensus(kSorted, sorted, reading); },
                 [&] { runner.run("call linedrop.exe seqlin.out", place); });
  rt::checkBreak();
  if (!read || !(sorted.pieces == census.pieces) || !sorted.ordered)
    return refuse(name, "Sortierung unvollst\x84ndig");

  Digest filtered;
  bool longer = false;
  if (!digestOf(kFiltered, sorted.filtered, filtered, longer) || longer ||
      !(filtered == sorted.filtered))
    return refuse(name, "Ergebnis von linedrop unvollst\x84ndig");
  rt::checkBreak();

  // The program that writes the log may still be appending to it.
  if (!isUnchanged(original, census.stamp))
    return refuse(name, kChanged);
  runner.run("copy linedrop.out " + quoted, place);
  RepairOutcome outcome = judgeLanding(name, path, original, census.stamp, sorted.filtered);
  rt::checkBreak();
  return outcome;
}

} // namespace logsan
