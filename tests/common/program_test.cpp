/*
 * Checks the text of an error report: message, module name and an address whose second half is the
 * line number of the place.
 */
#include "common/program.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(Report, LayoutForBothModules) {
  rt::Place place = rt::Place::current();
  std::string address = rt::placeAddress(place);
  EXPECT_TRUE(std::regex_match(address, std::regex("[0-9A-F]{4}:[0-9A-F]{4}"))) << address;
  EXPECT_EQ(address.substr(5), [&] {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(place.line()));
    return std::string(hex);
  }());
  // The padded module name is kept whole: its two blanks and the separating one make three before
  // "an".
  EXPECT_EQ(rt::reportText(53, "LOGSAN  ", place),
            "Datei nicht gefunden in Zeile Keine Zeilennummer in Modul LOGSAN   an Adresse " +
                address);
  EXPECT_EQ(rt::reportText(5, "LINEDROP", place),
            "Unzul\x84ssiger Funktionsaufruf in Zeile Keine Zeilennummer in Modul LINEDROP an "
            "Adresse " +
                address);
  // A number without a message shows the text of message 0x10FF.
  EXPECT_EQ(rt::reportText(1, "LINEDROP", place).substr(0, 36),
            "Fehler kann nicht ausgegeben werden ");
}

} // namespace
