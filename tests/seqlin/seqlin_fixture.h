#pragma once

// Runs the built seqlin in a fresh folder: the input from a file, standard
// output to a file, and TMPDIR set to an empty folder of the test.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace seqlin_test {

class SeqlinRun : public ::testing::Test {
protected:
  SeqlinRun();

  testing_support::RunResult sort(std::string_view input, std::vector<std::string> arguments = {},
                                  testing_support::RunOptions options = {});
  // The folder that TMPDIR names, and what is left in it.
  const std::string& tempDir() const { return tempDir_; }
  std::vector<std::string> leftInTempDir() const;

  testing_support::ScopedTempDir dir;

private:
  std::string tempDir_;
};

// The lines, each followed by CR LF.
std::string crlfJoined(const std::vector<std::string>& lines);

} // namespace seqlin_test
