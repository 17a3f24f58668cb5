/*
 * Joins the arguments into one command tail and compares it as a whole: an option alone prints its
 * text, while "--help x" goes on to linedrop::run as a file name.
 */
#include "linedrop/banner.h"
#include "linedrop/linedrop.h"

#include "common/program.h"
#include "common/tool_frame.h"

int main(int argc, char** argv) {
  std::string tail = linedrop::commandTail(argc, argv);
  return rt::runTool("linedrop: ", [&] {
    if (linedrop::isOwnOption(tail))
      return rt::printToolText("linedrop: ", tail == "--version"
                                                 ? rt::versionText("linedrop", linedrop::kBanner)
                                                 : linedrop::helpText());
    return rt::runProgram("LINEDROP", [&] { return linedrop::run(tail); });
  });
}
