#include "common/host/process.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// A standard handle that the host cannot hand over: the program does not
// start with another input in its place, and the start says why.
TEST(RunAndWait, AHandleThatCannotBeHandedOverStartsNothing) {
  testing_support::ScopedTempDir dir;
  std::string mark = dir.file("ran");
  constexpr host::NativeHandle kNoSuchHandle = 1 << 20;
  host::StartRequest request{"/bin/sh", {"-c", ": > " + mark}, kNoSuchHandle, host::kInvalidHandle};
  host::Outcome outcome = host::runAndWait(request);
  EXPECT_NE(outcome.startError, host::HostError::None);
  request.standardInput = host::kInvalidHandle;
  request.standardOutput = kNoSuchHandle;
  outcome = host::runAndWait(request);
  EXPECT_NE(outcome.startError, host::HostError::None);
  EXPECT_FALSE(testing_support::fileExists(mark));
  request.standardOutput = host::kInvalidHandle;
  outcome = host::runAndWait(request);
  EXPECT_EQ(outcome.startError, host::HostError::None);
  EXPECT_TRUE(testing_support::fileExists(mark));
}

} // namespace
