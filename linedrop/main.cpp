/*
 * Joins the arguments into one tail and compares it as a whole: a help or version request is
 * answered through runTool, while any other tail, even an empty one, starts the filter run.
 */
#include "linedrop/banner.h"
#include "linedrop/linedrop.h"

#include "common/program.h"
#include "common/tool_frame.h"

int main(int argc, char** argv) {
  std::string tail = linedrop::commandTail(argc, argv);
  if (linedrop::isOwnOption(tail)) {
    return rt::runTool("linedrop: ", [&] {
      return rt::printToolText("linedrop: ", tail == "--version"
                                                 ? rt::versionText("linedrop", linedrop::kBanner)
                                                 : linedrop::helpText());
    });
  }
  rt::runProgram("LINEDROP", [&] { linedrop::run(tail); });
}
