/*
 * Turns the arguments after the program's name into Options in one pass from left to right, and
 * supplies the usage and help texts. A command line that is not accepted ends in refuse, which
 * throws the message together with the same usage text that opens the help. Nothing is printed or
 * run here. Conditions on a single argument are tested within the loop, the one that links two
 * options only after it.
 */
#include "logsan/command_line.h"

#include "common/host/process.h"
#include "common/tool_frame.h"

namespace logsan {

namespace {

std::string usageText() {
  return "Aufruf: logsan [--check] [-q] [--json] [--utf8] [ORDNER]\r\n"
         "        logsan --help | --version\r\n";
}

// Does not return, so in parseOptions the statements after a call run only for accepted input.
[[noreturn]] void refuse(std::string line) {
  throw rt::usageError("logsan: " + std::move(line), usageText());
}

} // namespace

Options parseOptions(std::span<const std::string_view> arguments) {
  Options options;
  bool optionsEnd = false;
  for (std::string_view argument : arguments) {
    // Until "--" is seen, each branch tests for an option first; the folder branches come last and
    // take what is left.
    if (!optionsEnd &&
        (argument == "-h" || argument == "--help" || host::isHostHelpSwitch(argument))) {
      options.action = Options::Action::Help;
    } else if (!optionsEnd && argument == "--version") {
      // The last action given wins: "--help --version" shows the version. The loop still runs on,
      // so an unknown option after "--help" is refused all the same.
      options.action = Options::Action::Version;
    } else if (!optionsEnd && (argument == "-c" || argument == "--check")) {
      options.mode = RunMode::CheckOnly;
    } else if (!optionsEnd && (argument == "-q" || argument == "--quiet")) {
      options.console.verbosity = rt::Verbosity::Quiet;
    } else if (!optionsEnd && argument == "--json") {
      options.json = true;
    } else if (!optionsEnd && argument == "--utf8") {
      options.console.form = rt::RedirectedForm::Locale;
    } else if (!optionsEnd && argument == "--") {
      // From here on a leading "-" has no meaning: "-- --json" names a folder "--json", and a
      // second "--" is itself a folder name.
      optionsEnd = true;
    } else if (!optionsEnd && argument.size() > 1 && argument.starts_with('-')) {
      // A lone "-" does not get here, because of the size test, and counts as a folder name.
      refuse("Unbekannte Option: " + std::string(argument));
    } else if (!options.folder.empty() || argument.empty()) {
      // An empty argument is refused even as the first one: stored, it would look the same as no
      // folder given.
      refuse("Zu viele Argumente: " + std::string(argument));
    } else {
      options.folder = argument;
    }
  }
  // Tested after the loop so that "--json --check" and "--check --json" are equally good; with
  // help or version the pair does not matter.
  if (options.json && options.mode != RunMode::CheckOnly && options.action == Options::Action::Run)
    refuse("--json nur mit --check");
  return options;
}

std::string helpText() {
  // A hex escape takes in every hex digit that follows, so a literal is split after the escape
  // where the next letter is one: "\x81" before "ft" is split, "\x84ndig" needs no split.
  return usageText() +
         "Pr\x81"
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
         "tig. So sieht man zuerst nach.\r\n"
         "  -q, --quiet  nichts ausgeben, wenn alles in Ordnung ist; sonst eine\r\n"
         "               Zeile je Datei, die etwas brauchte (repariert, abgelehnt,\r\n"
         "               \x81"
         "bergangen), und Fehlerberichte. F\x81r cron.\r\n"
         "  --json       mit --check: statt der Bildschirmausgabe JSON Lines, ein\r\n"
         "               Objekt je zur\x81"
         "ckgehendem Zeitstempel und je Datei; die zuletzt\r\n"
         "               sortierte Datei mit \"last\":true; mit -q nur, was etwas\r\n"
         "               braucht.\r\n"
         "  --utf8       die umgeleitete Ausgabe eines Laufs im Zeichensatz der\r\n"
         "               Locale und mit LF als Zeilenende, f\x81r Pipes und Mail.\r\n"
         "  -h, --help   zeigt diese Hilfe.\r\n"
         "  --version    zeigt die Version.\r\n"
         "Status: 0  alle Dateien gepr\x81"
         "ft, keine geht mehr zur\x81"
         "ck.\r\n"
         "        1  alle Dateien gepr\x81"
         "ft, eine geht noch zur\x81"
         "ck (mit --check, oder\r\n"
         "           ihre Reparatur wurde abgelehnt).\r\n"
         "        2  eine Datei nicht gepr\x81"
         "ft, oder der Lauf ging nicht weiter: falscher\r\n"
         "           Aufruf, Ordner fehlt, Name oder Datei \x81"
         "bergangen, Zeilenenden LF,\r\n"
         "           Liste unvollst\x84ndig, Fehlerbericht, Ausgabe nicht schreibbar,\r\n"
         "           logsan l\x84uft im Ordner bereits, Original einer Reparatur\r\n"
         "           liegt noch beiseite.\r\n"
         "        2 geht vor 1, 1 vor 0. Ein Lauf, den SIGINT, SIGTERM oder SIGHUP\r\n"
         "        beendet, endet nach dem laufenden Schritt durch dieses Signal.\r\n";
}

} // namespace logsan
