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
  EXPECT_FALSE(host::runAndWait(request));
  request.standardInput = host::kInvalidHandle;
  request.standardOutput = kNoSuchHandle;
  EXPECT_FALSE(host::runAndWait(request));
  EXPECT_FALSE(testing_support::fileExists(mark));
  request.standardOutput = host::kInvalidHandle;
  EXPECT_TRUE(host::runAndWait(request));
  EXPECT_TRUE(testing_support::fileExists(mark));
}

} // namespace
