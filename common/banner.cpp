/*
 * Joins the parts of a Banner into the lines a tool shows at its start and into its version text.
 */
#include "common/banner.h"

#include "common/channels.h"
#include "common/program.h"

namespace rt {

std::string authorLine(const Banner& banner) {
  // No separator is added before versionDate, so any space must be part of it.
  return std::string(banner.makerNotice) + ", Version " + std::string(banner.version) +
         std::string(banner.versionDate);
}

void printBanner(const Banner& banner) {
  for (const std::string& line : {std::string(banner.title), authorLine(banner),
                                  std::string(banner.webLine), std::string(banner.purpose)}) {
    // An empty part is skipped, not printed as a blank line.
    if (line.empty())
      continue;
    printText(kConsole, line, LineEnd::Yes);
    checkBreak();
  }
}

std::string versionText(std::string_view program, const Banner& banner) {
  return std::string(program) + " " + std::string(banner.version) + "\r\n" +
         std::string(banner.makerNotice) + "\r\n";
}

} // namespace rt
