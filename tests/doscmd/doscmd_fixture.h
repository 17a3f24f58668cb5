#pragma once

// Runs the built doscmd in a fresh folder.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace doscmd_test {

// The stand-in program beside doscmd (tests/doscmd/probe.cpp).
inline constexpr std::string_view kProbe = "doscmd_probe";

class DoscmdRun : public ::testing::Test {
protected:
  // Runs "doscmd /C line" in the folder unless the options name another.
  testing_support::RunResult doscmd(const std::string& line,
                                    testing_support::RunOptions options = {}) const;
  // Runs doscmd with these arguments, in the folder.
  testing_support::RunResult doscmdWith(testing_support::RunOptions options) const;
  std::string file(std::string_view name) const { return dir.file(name); }
  // The names in a folder (default: the test's), sorted, without the files
  // in which run() keeps the standard streams.
  std::vector<std::string> entries(std::string_view folder = {}) const;
  // Writes an executable shell script.
  static void writeScript(const std::string& path, std::string_view body);

  testing_support::ScopedTempDir dir;
};

} // namespace doscmd_test
