#include "logsan/command_line.h"

#include "common/host/process.h"
#include "common/tool_frame.h"

namespace logsan {

namespace {

std::string usageText() {
  return "Aufruf: logsan [--check [--json]] [ORDNER]\r\n"
         "        logsan --help | --version\r\n";
}

} // namespace

Options parseOptions(std::span<const std::string_view> arguments) {
  Options options;
  bool optionsEnd = false;
  for (std::string_view argument : arguments) {
    if (!optionsEnd &&
        (argument == "-h" || argument == "--help" || host::isHostHelpSwitch(argument))) {
      options.action = Options::Action::Help;
    } else if (!optionsEnd && argument == "--version") {
      options.action = Options::Action::Version;
    } else if (!optionsEnd && (argument == "-c" || argument == "--check")) {
      options.mode = RunMode::CheckOnly;
    } else if (!optionsEnd && argument == "--json") {
      options.json = true;
    } else if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && argument.size() > 1 && argument.starts_with('-')) {
      throw rt::usageError("logsan: Unbekannte Option: " + std::string(argument), usageText());
    } else if (!options.folder.empty() || argument.empty()) {
      throw rt::usageError("logsan: Zu viele Argumente: " + std::string(argument), usageText());
    } else {
      options.folder = argument;
    }
  }
  if (options.json && options.mode != RunMode::CheckOnly && options.action == Options::Action::Run)
    throw rt::usageError("logsan: --json nur zusammen mit --check", usageText());
  return options;
}

std::string helpText() {
  return usageText() + "Pr\x81"
                       "ft die Zeitstempel (die ersten 19 Zeichen jeder Zeile) der .orv-Dateien\r\n"
                       "im ORDNER (Vorgabe: der aktuelle) und repariert jede Datei, deren\r\n"
                       "Zeitstempel zur\x81"
                       "ckgehen: ihre Zeilen werden sortiert und doppelte entfernt.\r\n"
                       "Die Datei, deren Name in Byte-Reihenfolge zuletzt kommt, wird nie\r\n"
                       "gepr\x81"
                       "ft: in sie wird noch geschrieben. Berichte gehen auf den Bildschirm\r\n"
                       "und nach logsan.err, jeder Lauf steht in logsan.log.\r\n"
                       "  -c, --check  nur pr\x81"
                       "fen und berichten, nichts reparieren und keine Datei\r\n"
                       "               schreiben, nur Leserechte n\x94"
                       "tig; Status 1, wenn ein\r\n"
                       "               Zeitstempel zur\x81"
                       "ckgeht. So sieht man zuerst nach.\r\n"
                       "  --json       mit --check: statt der Bildschirmausgabe JSON Lines, ein\r\n"
                       "               Objekt je zur\x81"
                       "ckgehendem Zeitstempel und je Datei.\r\n"
                       "  -h, --help   zeigt diese Hilfe.\r\n"
                       "  --version    zeigt die Version.\r\n"
                       "Status: 0 nach einem vollst\x84ndigen Lauf, 1 nach einem Fehler, einer\r\n"
                       "abgelehnten Reparatur oder einer \x81"
                       "bergangenen Datei, 2 bei falschem Aufruf.\r\n";
}

} // namespace logsan
