#include "messages.h"

namespace doscmd::text {

std::string_view syntaxErrorText(SyntaxError error) {
  switch (error) {
  case SyntaxError::None:
    break;
  case SyntaxError::Pipe:
    return "Pipes mit | werden nicht unterst\x81tzt; es wurde nichts ausgef\x81hrt.";
  case SyntaxError::Chain:
    return "Befehlsfolgen mit & werden nicht unterst\x81tzt; es wurde nichts ausgef\x81hrt.";
  case SyntaxError::MissingTarget:
    return "Syntaxfehler: Nach <, > oder >> fehlt der Dateiname.";
  }
  return {};
}

} // namespace doscmd::text
