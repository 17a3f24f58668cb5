// The German texts of the run-time byte for byte, each from a UTF-8
// literal, and the rule that keeps a stray byte out of them: every byte
// above 0x7F in a string literal of the programs' sources is written as an
// escape, so the source says which code-page byte it is.

#include "common/host_error_text.h"
#include "common/messages.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

namespace {

using host::ErrorKind;
using testing_support::cp850;

// The cases hold UTF-8 and pass through cp850 before the comparison, so an umlaut is compared as
// its code-page byte. A mismatch prints the readable UTF-8 text.
TEST(Texts, HostErrorsInCodePage850) {
  const std::pair<ErrorKind, const char*> cases[] = {
      {ErrorKind::NotFound, "Datei nicht gefunden"},
      {ErrorKind::PathNotFound, "Pfad nicht gefunden"},
      {ErrorKind::AccessDenied, "Zugriff verweigert"},
      {ErrorKind::ReadOnlyFs, "Der Datenträger ist schreibgeschützt"},
      {ErrorKind::Busy, "Die Datei wird gerade verwendet"},
      {ErrorKind::NoHandles, "Zu viele offene Dateien"},
      {ErrorKind::DiskFull, "Nicht genügend Speicherplatz auf dem Datenträger"},
      {ErrorKind::IoError, "Ein-/Ausgabefehler"},
      {ErrorKind::NameTooLong, "Der Dateiname ist zu lang"},
      {ErrorKind::NoMemory, "Nicht genügend Arbeitsspeicher"},
      {ErrorKind::NotExecutable, "Das Programm kann nicht ausgeführt werden"},
      {ErrorKind::BrokenPipe, "Die Ausgabe wurde geschlossen"},
      {ErrorKind::Interrupted, "Abgebrochen"},
      {ErrorKind::Replaced, "Die Datei wurde inzwischen durch eine andere ersetzt"},
      {ErrorKind::AttributesNotKept,
       "Besitzer, Rechte oder Attribute der Datei lassen sich nicht übertragen"},
  };
  for (const auto& [kind, text] : cases)
    EXPECT_EQ(rt::hostErrorText(kind), cp850(text)) << text;
}

// An error of kind Other has no text of its own, so the code decides the wording. The number of
// ESTALE is put in with to_string because errno values differ between systems.
TEST(Texts, AnErrorOfNoKnownKindIsNamedByTheSystemsCode) {
  // The C library's name of the errno and its number; the number alone
  // where the C library has no name for it.
  const std::pair<std::uint32_t, std::string> cases[] = {
      {ESTALE, "Unbekannter Fehler (ESTALE, " + std::to_string(ESTALE) + ")"},
      {4000, "Unbekannter Fehler (4000)"},
  };
  for (const auto& [code, text] : cases)
    EXPECT_EQ(rt::hostErrorText(host::Error(ErrorKind::Other, code)), text);
}

// Texts such as " in " or "Zeile " are pieces of a longer line, so their blanks count in the
// comparison. A number without an entry, here 0x1001, gets the same text as 0x10FF.
TEST(Texts, MessageTableInCodePage850) {
  const std::pair<int, const char*> cases[] = {
      {0x1002, "Syntaxfehler"},
      {0x1003, "RETURN ohne GOSUB"},
      {0x1004, "Außerhalb von DATA"},
      {0x1005, "Unzulässiger Funktionsaufruf"},
      {0x1006, "Überlauf"},
      {0x1007, "Speicherkapazität reicht nicht aus"},
      {0x1009, "Index außerhalb des Bereichs"},
      {0x100A, "Doppelte Definition"},
      {0x100B, "Division durch Null"},
      {0x100D, "Unverträgliche Datentypen"},
      {0x100E, "Platz für Zeichenkette nicht ausreichend"},
      {0x1010, "Zeichenkettenformel zu umfangreich"},
      {0x1013, "RESUME fehlt"},
      {0x1014, "RESUME ohne Fehler"},
      {0x1018, "Laufzeitfehler am Gerät"},
      {0x1019, "Gerätefehler"},
      {0x101B, "Papier zu Ende"},
      {0x1027, "CASE ELSE erwartet"},
      {0x1028, "Variable erforderlich"},
      {0x1032, "FIELD Überlauf"},
      {0x1033, "Interner Fehler"},
      {0x1034, "Falscher Dateiname oder Dateinummer"},
      {0x1035, "Datei nicht gefunden"},
      {0x1036, "Falscher Dateimodus"},
      {0x1037, "Datei bereits geöffnet"},
      {0x1038, "FIELD-Anweisung aktiv"},
      {0x1039, "Geräte-E/A-Fehler"},
      {0x103A, "Datei existiert bereits"},
      {0x103B, "Falsche Satzlänge"},
      {0x103D, "Diskette/Festplatte voll"},
      {0x103E, "Eingabe nach Dateiende"},
      {0x103F, "Falsche Datensatznummer"},
      {0x1040, "Unzulässiger Dateiname"},
      {0x1043, "Zu viele Dateien"},
      {0x1044, "Gerät nicht verfügbar"},
      {0x1045, "Überlauf des Kommunikationspuffers"},
      {0x1046, "Zugriff nicht gestattet"},
      {0x1047, "Diskette nicht bereit"},
      {0x1048, "Datenträgerfehler"},
      {0x1049, "Erweiterte Eigenschaft nicht verfügbar"},
      {0x104A, "Umbenennen zwischen Disketten/Festplatte"},
      {0x104B, "Pfad-/Datei-Zugriffsfehler"},
      {0x104C, "Pfad nicht gefunden"},
      {0x10FF, "Fehler kann nicht ausgegeben werden"},
      {0x1001, "Fehler kann nicht ausgegeben werden"}, // a number without an entry
      {0x8007, "Beliebige Taste zum Fortsetzen drücken"},
      {0x8008, " in "},
      {0x8009, " von "},
      {0x800A, "Zeile "},
      {0x800B, "Modul "},
      {0x800C, " an Adresse "},
      {0x800D, "*Unterbrochen*"},
      {0x9400, "Keine Zeilennummer in "},
      {0x9800, "DOS 2.10 oder höhere Version erforderlich"},
      {0x9802, "Speicherkapazität reicht nicht aus"},
      {0x9803, "DOS-Speicherbereich Fehler"},
      {0x9804, "Far Heap beschädigt"},
  };
  for (const auto& [number, text] : cases)
    EXPECT_EQ(rt::messageText(number), cp850(text)) << std::hex << number;
}

// The places in `source` where a string or character literal holds a byte
// above 0x7F, as "line N" entries. Comments may hold any text.
std::vector<int> rawBytesInLiterals(const std::string& source) {
  // One pass over the text, where each branch consumes a whole comment or literal. That way a
  // quote inside a comment opens no literal, and "//" inside a string opens no comment. A line is
  // entered once per byte, so a two-byte UTF-8 letter gives it twice.
  std::vector<int> lines;
  int line = 1;
  std::size_t i = 0;
  // Reads as '\0' outside the text. For i == 0 the index i - 1 wraps round to the largest size_t
  // and gives '\0' as well.
  auto at = [&](std::size_t k) { return k < source.size() ? source[k] : '\0'; };
  while (i < source.size()) {
    char c = source[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '/' && at(i + 1) == '/') {
      // Stops at the line feed without consuming it, so that the branch above counts the line.
      while (i < source.size() && source[i] != '\n')
        ++i;
    } else if (c == '/' && at(i + 1) == '*') {
      for (i += 2; i < source.size() && !(source[i] == '*' && at(i + 1) == '/'); ++i)
        line += source[i] == '\n';
      i += 2;
    } else if (c == 'R' && at(i + 1) == '"') {
      std::size_t open = source.find('(', i + 2);
      // The end of a raw string repeats its delimiter: for R"x(a)x" the piece between the quote
      // and the parenthesis is "x", and the end looked for is )x". With an empty delimiter it is
      // )".
      std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
      std::size_t end = source.find(close, open);
      for (std::size_t k = open; k < end; ++k) {
        // A raw string may run over several lines, and a backslash in it escapes nothing, so each
        // byte is looked at.
        line += source[k] == '\n';
        // Where char is signed, a byte above 0x7F is negative and would pass the comparison
        // unnoticed without the cast.
        if (static_cast<unsigned char>(source[k]) > 0x7F)
          lines.push_back(line);
      }
      i = end + close.size();
    } else if (c == '"' || (c == '\'' && !std::isalnum(static_cast<unsigned char>(at(i - 1))))) {
      // A quote after a letter or digit separates the digits of a number.
      for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i) {
        // Skipping the byte after the backslash keeps \" from ending the literal. The digits left
        // over from an escape such as \x81 are plain ASCII.
        if (source[i] == '\\')
          ++i;
        else if (static_cast<unsigned char>(source[i]) > 0x7F)
          lines.push_back(line);
      }
      ++i;
    } else {
      // The quote in 1'000 ends up here too, since a digit stands before it.
      ++i;
    }
  }
  return lines;
}

TEST(Texts, SourceLiteralsHoldNoRawByteAboveAscii) {
  // The finder itself: a raw byte in a literal, none in a comment or after
  // an escape.
  EXPECT_EQ(rawBytesInLiterals("// f\xC3\xBCr\nauto a = \"\\x81\";\n/* \xC3\xBC */ auto b = "
                               "\"\xC3\xBC\";\nchar c = '\x81'; int d = 1'000;"),
            (std::vector<int>{3, 3, 4}));
  namespace fs = std::filesystem;
  int files = 0;
  // The folder of the tests is not in the list: literals like the UTF-8 texts above would be
  // reported.
  for (const char* folder : {"common", "logsan", "linedrop", "seqlin", "doscmd"}) {
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(LOGSAN_SOURCE_ROOT) / folder)) {
      std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h")
        continue;
      ++files;
      std::vector<int> found = rawBytesInLiterals(testing_support::readFile(entry.path().string()));
      std::ostringstream where;
      for (int line : found)
        where << " line " << line;
      // An expectation, not an assertion, so one run names the offending lines of all files.
      EXPECT_TRUE(found.empty()) << entry.path().string() << ":" << where.str();
    }
  }
  // Without this the test would pass with nothing looked at if the folders held no sources.
  EXPECT_GT(files, 0) << "no source found under " << LOGSAN_SOURCE_ROOT;
}

} // namespace
