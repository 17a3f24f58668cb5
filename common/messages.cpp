/*
 * Turns a message number into its text by binary search in a table fixed at compile time. Run-time
 * errors, prompts and the fragments that a report line is pieced together from share this one
 * table. The search needs ascending numbers, which a compile-time check enforces. A number without
 * an entry leads to a second lookup, for the entry that stands in for it.
 */
#include "common/messages.h"

#include <algorithm>
#include <array>

namespace rt {

namespace {

struct Message {
  int number;
  // Views a string literal, so it stays valid for the whole run. Some literals are split behind an
  // escape because a hex escape takes in every hex digit that follows: with "\xE1" and "erhalb" in
  // one piece, the e would become part of the escape.
  std::string_view text;
};

// Sorted by number. "\x84" is a-umlaut, "\x94" o-umlaut, "\x81" u-umlaut,
// "\x9A" capital U-umlaut, "\xE1" sharp s.
constexpr std::array kMessages = std::to_array<Message>({
    {0x1002, "Syntaxfehler"},
    {0x1003, "RETURN ohne GOSUB"},
    {0x1004, "Au\xE1"
             "erhalb von DATA"},
    {0x1005, "Unzul\x84"
             "ssiger Funktionsaufruf"},
    {0x1006, "\x9A"
             "berlauf"},
    {0x1007, "Speicherkapazit\x84t reicht nicht aus"},
    {0x1009, "Index au\xE1"
             "erhalb des Bereichs"},
    {0x100A, "Doppelte Definition"},
    {0x100B, "Division durch Null"},
    {0x100D, "Unvertr\x84gliche Datentypen"},
    {0x100E, "Platz f\x81r Zeichenkette nicht ausreichend"},
    {0x1010, "Zeichenkettenformel zu umfangreich"},
    {0x1013, "RESUME fehlt"},
    {0x1014, "RESUME ohne Fehler"},
    {0x1018, "Laufzeitfehler am Ger\x84t"},
    {0x1019, "Ger\x84tefehler"},
    {0x101B, "Papier zu Ende"},
    {0x1027, "CASE ELSE erwartet"},
    {0x1028, "Variable erforderlich"},
    {0x1032, "FIELD \x9A"
             "berlauf"},
    {0x1033, "Interner Fehler"},
    {0x1034, "Falscher Dateiname oder Dateinummer"},
    {0x1035, "Datei nicht gefunden"},
    {0x1036, "Falscher Dateimodus"},
    {0x1037, "Datei bereits ge\x94"
             "ffnet"},
    {0x1038, "FIELD-Anweisung aktiv"},
    {0x1039, "Ger\x84te-E/A-Fehler"},
    {0x103A, "Datei existiert bereits"},
    {0x103B, "Falsche Satzl\x84nge"},
    {0x103D, "Diskette/Festplatte voll"},
    {0x103E, "Eingabe nach Dateiende"},
    {0x103F, "Falsche Datensatznummer"},
    {0x1040, "Unzul\x84"
             "ssiger Dateiname"},
    {0x1043, "Zu viele Dateien"},
    {0x1044, "Ger\x84t nicht verf\x81gbar"},
    {0x1045, "\x9A"
             "berlauf des Kommunikationspuffers"},
    {0x1046, "Zugriff nicht gestattet"},
    {0x1047, "Diskette nicht bereit"},
    {0x1048, "Datentr\x84gerfehler"},
    {0x1049, "Erweiterte Eigenschaft nicht verf\x81gbar"},
    {0x104A, "Umbenennen zwischen Disketten/Festplatte"},
    {0x104B, "Pfad-/Datei-Zugriffsfehler"},
    {0x104C, "Pfad nicht gefunden"},
    {0x10FF, "Fehler kann nicht ausgegeben werden"},
    {0x8007, "Beliebige Taste zum Fortsetzen dr\x81"
             "cken"},
    {0x8008, " in "},
    {0x8009, " von "},
    {0x800A, "Zeile "},
    {0x800B, "Modul "},
    {0x800C, " an Adresse "},
    {0x800D, "*Unterbrochen*"},
    {0x9400, "Keine Zeilennummer in "},
    {0x9800, "DOS 2.10 oder h\x94here Version erforderlich"},
    {0x9802, "Speicherkapazit\x84t reicht nicht aus"},
    {0x9803, "DOS-Speicherbereich Fehler"},
    {0x9804, "Far Heap besch\x84"
             "digt"},
});

// Stops the build when an entry is put in the wrong place, where the binary search could miss it.
// Equal numbers pass; the lookup then gives the first of them.
static_assert(std::is_sorted(kMessages.begin(), kMessages.end(),
                             [](const Message& a, const Message& b) {
                               return a.number < b.number;
                             }));

} // namespace

std::string_view messageText(int messageNumber) {
  // Gives the first entry not below the wanted number, so that entry must still be compared:
  // 0x1008 lands on 0x1009 and counts as absent, 0x9805 lands on the end.
  auto found = std::lower_bound(kMessages.begin(), kMessages.end(), messageNumber,
                                [](const Message& m, int n) { return m.number < n; });
  if (found != kMessages.end() && found->number == messageNumber)
    return found->text;
  // Ends after one more call because 0x10FF is in the table; without that entry the function would
  // call itself without end.
  return messageText(kMsgCannotShow);
}

} // namespace rt
