/*
 * Builds the expected banner from linedrop's own constants and one literal line, and starts
 * linedrop for the tests.
 */
#include "tests/linedrop/linedrop_fixture.h"

#include "linedrop/banner.h"

namespace linedrop_test {

std::string banner() {
  return testing_support::crlfLines({linedrop::kBanner.title,
                                     "(C) Das logsan-Projekt, Version 1.0 2006 Mar 20",
                                     linedrop::kBanner.webLine, linedrop::kBanner.purpose});
}

testing_support::RunResult LinedropRun::runLinedrop(std::vector<std::string> arguments,
                                                    testing_support::RunOptions options) {
  // Replaces any folder or arguments in the caller's options; the other settings pass through
  // unchanged.
  options.directory = dir.path();
  options.arguments = std::move(arguments);
  return testing_support::run(testing_support::programPath("linedrop"), options);
}

} // namespace linedrop_test
