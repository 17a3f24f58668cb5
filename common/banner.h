#pragma once

// The banner with which a tool begins: its title, the author line (the
// maker's notice, ", Version ", the version and its date), the web line
// and, for some, a line on what the tool does.

#include <string>
#include <string_view>

namespace rt {

struct Banner {
  std::string_view title;
  std::string_view makerNotice;
  std::string_view version;
  std::string_view versionDate;
  std::string_view webLine;
  std::string_view purpose; // empty: the banner has no such line
};

// The author line of the banner.
std::string authorLine(const Banner& banner);

// Prints the lines of the banner on the console, each a step of its own.
void printBanner(const Banner& banner);

// What --version shows: the program's name and version, and the maker's
// notice, each line ending with CR LF.
std::string versionText(std::string_view program, const Banner& banner);

} // namespace rt
