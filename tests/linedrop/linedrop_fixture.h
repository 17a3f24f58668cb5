#pragma once

// Runs the built linedrop in a fresh folder with standard output in a file.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace linedrop_test {

// The four banner lines with their line ends.
std::string banner();

class LinedropRun : public ::testing::Test {
protected:
  testing_support::RunResult runLinedrop(std::vector<std::string> arguments = {},
                                         testing_support::RunOptions options = {});
  std::string file(std::string_view name) const { return dir.file(name); }
  testing_support::ScopedTempDir dir;
};

} // namespace linedrop_test
