#include "repair.h"

#include "channels.h"
#include "command.h"
#include "host/file.h"
#include "line_census.h"

namespace logsan {

namespace {

constexpr const char* kSorted = "seqlin.out";
constexpr const char* kFiltered = "LINEDROP.out";

// The refusal on the console: one line that names the file and the reason.
RepairOutcome refuse(const std::string& name, std::string_view reason) {
  rt::printText(rt::kConsole,
                name + " nicht repariert (" + std::string(reason) +
                    "), die Datei bleibt unver\x84ndert.",
                true);
  return RepairOutcome::Refused;
}

} // namespace

void InterpreterRunner::run(std::string_view commandLine, rt::Place place) {
  rt::runCommand(commandLine, place);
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

  // What the log file holds before anything runs.
  host::FileStamp before;
  Census original;
  if (host::stampOf(host::resolveName(name), before) != host::HostError::None ||
      !takeCensus(name, original))
    return refuse(name, "Datei nicht lesbar");

  runner.run("seqlin.exe <" + quoted + " >seqlin.out", place);
  Census sorted;
  if (!takeCensus(kSorted, sorted) || !(sorted == original) || !sorted.sorted)
    return refuse(name, "Sortierung unvollst\x84ndig");

  runner.run("call linedrop.exe seqlin.out", place);
  if (!isWithoutRepeats(kSorted, kFiltered))
    return refuse(name, "Ergebnis von linedrop unvollst\x84ndig");

  // The program that writes the log may still be appending to it.
  host::FileStamp now;
  if (host::stampOf(host::resolveName(name), now) != host::HostError::None || !(now == before))
    return refuse(name, "Datei w\x84hrend der Reparatur ge\x84ndert");

  runner.run("copy linedrop.out " + quoted, place);
  if (!sameContent(kFiltered, name))
    return refuse(name, "Kopie fehlgeschlagen");
  return RepairOutcome::Repaired;
}

} // namespace logsan
