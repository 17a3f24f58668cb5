/*
 * Turns a host error into a message for the user. kindText maps each kind with a wording of its
 * own to a fixed text, and hostErrorText falls back to the numeric code when that text is empty.
 */
#include "common/host_error_text.h"

namespace rt {

namespace {

// ErrorKind::Other and a kind without a case both reach the empty return, which hostErrorText
// takes as the sign to print the code.
std::string_view kindText(host::ErrorKind kind) {
  using host::ErrorKind;
  switch (kind) {
  case ErrorKind::NotFound:
    return "Datei nicht gefunden";
  case ErrorKind::PathNotFound:
    return "Pfad nicht gefunden";
  case ErrorKind::AccessDenied:
    return "Zugriff verweigert";
  case ErrorKind::ReadOnlyFs:
    return "Der Datentr\x84ger ist schreibgesch\x81tzt";
  case ErrorKind::Busy:
    return "Die Datei wird gerade verwendet";
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // two f would become part of \x94. The b after \x81 further down needs the same split.
  case ErrorKind::HeldOpen:
    return "Datei von einem anderen Programm ge\x94"
           "ffnet";
  case ErrorKind::NoHandles:
    return "Zu viele offene Dateien";
  case ErrorKind::DiskFull:
    return "Nicht gen\x81gend Speicherplatz auf dem Datentr\x84ger";
  case ErrorKind::IoError:
    return "Ein-/Ausgabefehler";
  case ErrorKind::NameTooLong:
    return "Der Dateiname ist zu lang";
  case ErrorKind::NoMemory:
    return "Nicht gen\x81gend Arbeitsspeicher";
  case ErrorKind::NotExecutable:
    return "Das Programm kann nicht ausgef\x81hrt werden";
  case ErrorKind::BrokenPipe:
    return "Die Ausgabe wurde geschlossen";
  case ErrorKind::Interrupted:
    return "Abgebrochen";
  case ErrorKind::Replaced:
    return "Die Datei wurde inzwischen durch eine andere ersetzt";
  case ErrorKind::AttributesNotKept:
    return "Besitzer, Rechte oder Attribute der Datei lassen sich nicht \x81"
           "bertragen";
  case ErrorKind::BackupNameTaken:
    return "Name f\x81r die Sicherung belegt";
  case ErrorKind::Other:
    break;
  }
  return {};
}

} // namespace

std::string hostErrorText(host::Error error) {
  std::string_view text = kindText(error.kind());
  if (!text.empty())
    return std::string(text);
  return "Unbekannter Fehler (" + host::codeText(error.code()) + ")";
}

} // namespace rt
