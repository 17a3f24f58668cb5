/*
 * Supplies the message for each syntax error and the help text.
 */
#include "doscmd/messages.h"

namespace doscmd::text {

std::string_view syntaxErrorText(SyntaxError error) {
  switch (error) {
  case SyntaxError::None:
    break;
  case SyntaxError::Pipe:
    // A hex escape takes in every hex digit that follows it, so the letter after "\x81" must not
    // be one of a to f; here "t" and "h" end it.
    return "Pipes mit | werden nicht unterst\x81tzt; es wurde nichts ausgef\x81hrt.";
  case SyntaxError::Chain:
    return "Befehlsfolgen mit & werden nicht unterst\x81tzt; es wurde nichts ausgef\x81hrt.";
  case SyntaxError::MissingTarget:
    return "Syntaxfehler: Nach <, > oder >> fehlt der Dateiname.";
  }
  // Reached for None, which has no message.
  return {};
}

std::string helpText() {
  // The literals below join into one before the addition, which needs kUsage as a std::string.
  return std::string(kUsage) +
         "Ein kleiner Befehlsinterpreter nach Art von DOS, ohne Shell.\r\n"
         "  /C Befehlszeile  f\x81hrt die Befehlszeile aus und endet mit ihrem Status.\r\n"
         "  ohne Argumente   liest Befehlszeilen von der Standardeingabe bis \"exit\".\r\n"
         "  -h, --help       zeigt diese Hilfe.\r\n"
         "  --version        zeigt die Version.\r\n"
         "Interne Befehle: dir [Muster] [/b], copy Quelle Ziel,\r\n"
         "  call Programm [Argumente], exit.\r\n"
         "Umleitungen: <Datei, >Datei, >>Datei; nul ist das Nullger\x84t.\r\n"
         "Programme sucht doscmd in seinem eigenen Ordner, dann in PATH,\r\n"
         "nie im aktuellen Ordner.\r\n";
}

} // namespace doscmd::text
