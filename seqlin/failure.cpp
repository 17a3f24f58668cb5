#include "failure.h"

#include "host/signals.h"

namespace seqlin {

namespace {

// The reasons in code page 850 ("ä" 0x84, "ü" 0x81).
std::string_view reasonText(host::HostError error) {
  switch (error) {
  case host::HostError::NotFound:
    return "Datei nicht gefunden";
  case host::HostError::PathNotFound:
    return "Pfad nicht gefunden";
  case host::HostError::AccessDenied:
    return "Zugriff verweigert";
  case host::HostError::ReadOnlyFs:
    return "Dateisystem schreibgesch\x81tzt";
  case host::HostError::Busy:
    return "Datei belegt";
  case host::HostError::NoHandles:
    return "zu viele offene Dateien";
  case host::HostError::DiskFull:
    return "Datentr\x84ger voll";
  case host::HostError::IoError:
    return "Ein-/Ausgabefehler";
  case host::HostError::NameTooLong:
    return "Name zu lang";
  case host::HostError::NoMemory:
    return "nicht gen\x81gend Speicher";
  case host::HostError::None:
  case host::HostError::NotExecutable:
  case host::HostError::Other:
    break;
  }
  return "Systemfehler";
}

} // namespace

void fail(std::string_view action, host::HostError error) {
  std::string message(action);
  message += " (";
  message += reasonText(error);
  message += ").";
  throw Failure{std::move(message)};
}

void checkBreak() {
  if (host::breakRequested())
    throw Interrupted{};
}

} // namespace seqlin
