#include "common/host_error_text.h"

namespace rt {

std::string_view hostErrorText(host::HostError error) {
  using host::HostError;
  switch (error) {
  case HostError::None:
    break;
  case HostError::NotFound:
    return "Datei nicht gefunden";
  case HostError::PathNotFound:
    return "Pfad nicht gefunden";
  case HostError::AccessDenied:
    return "Zugriff verweigert";
  case HostError::ReadOnlyFs:
    return "Der Datentr\x84ger ist schreibgesch\x81tzt";
  case HostError::Busy:
    return "Die Datei wird gerade verwendet";
  case HostError::HeldOpen:
    return "Datei von einem anderen Programm ge\x94"
           "ffnet";
  case HostError::NoHandles:
    return "Zu viele offene Dateien";
  case HostError::DiskFull:
    return "Nicht gen\x81gend Speicherplatz auf dem Datentr\x84ger";
  case HostError::IoError:
    return "Ein-/Ausgabefehler";
  case HostError::NameTooLong:
    return "Der Dateiname ist zu lang";
  case HostError::NoMemory:
    return "Nicht gen\x81gend Arbeitsspeicher";
  case HostError::NotExecutable:
    return "Das Programm kann nicht ausgef\x81hrt werden";
  case HostError::BrokenPipe:
    return "Die Ausgabe wurde geschlossen";
  case HostError::Interrupted:
    return "Abgebrochen";
  case HostError::Replaced:
    return "Die Datei wurde inzwischen durch eine andere ersetzt";
  case HostError::AttributesNotKept:
    return "Besitzer, Rechte oder Attribute der Datei lassen sich nicht \x81"
           "bertragen";
  case HostError::BackupNameTaken:
    return "Name f\x81r die Sicherung belegt";
  case HostError::Other:
    return "Unbekannter Fehler";
  }
  return {};
}

} // namespace rt
