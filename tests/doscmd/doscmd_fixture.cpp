/*
 * Starts the built doscmd in the test's own folder and reports what it left there. doscmd() wraps
 * one command line and passes it to doscmdWith(), which picks the folder and runs the program.
 */
#include "tests/doscmd/doscmd_fixture.h"

#include <algorithm>
#include <filesystem>

namespace doscmd_test {

testing_support::RunResult DoscmdRun::doscmd(const std::string& line,
                                             testing_support::RunOptions options) const {
  // Replaces any arguments in the options. The line stays one argument, so doscmd alone splits it.
  options.arguments = {"/C", line};
  return doscmdWith(std::move(options));
}

testing_support::RunResult DoscmdRun::doscmdWith(testing_support::RunOptions options) const {
  if (options.directory.empty())
    options.directory = dir.path();
  return testing_support::run(testing_support::programPath("doscmd"), options);
}

std::vector<std::string> DoscmdRun::entries(std::string_view folder) const {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder.empty() ? dir.path() : std::string(folder))) {
    std::string name = entry.path().filename().string();
    if (name != ".stdout" && name != ".stderr" && name != ".stdout.stderr")
      names.push_back(name);
  }
  // Directory order is unspecified; sorting by bytes lets tests compare whole lists, with dots
  // before capitals and capitals before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

void DoscmdRun::writeScript(const std::string& path, std::string_view body) {
  testing_support::writeFile(path, "#!/bin/sh\n" + std::string(body) + "\n");
  testing_support::makeExecutable(path);
}

} // namespace doscmd_test
