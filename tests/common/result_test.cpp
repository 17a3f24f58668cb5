// A host result: a failure passes up through callers of other value types
// with its kind and the system's code, a success goes on, and a value that
// can only be moved comes out of it.

#include "common/host/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using host::Error;
using host::ErrorKind;
using host::Result;

Result<int> opened(bool fails) {
  if (fails)
    return Error(ErrorKind::Other, 116);
  return 3;
}

Result<void> checked(bool fails, int& steps) {
  RETURN_IF_ERROR(opened(fails));
  ++steps;
  return {};
}

Result<std::string> named(bool fails, int& steps) {
  RETURN_IF_ERROR(checked(fails, steps));
  ++steps;
  return std::string("A.ORV");
}

TEST(Result, FailurePassesUpWithItsCodeAndSuccessGoesOn) {
  int steps = 0;
  Result<std::string> failed = named(true, steps);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.failedWith(ErrorKind::Other));
  EXPECT_EQ(failed.error().code(), 116u);
  EXPECT_EQ(steps, 0);

  Result<std::string> done = named(false, steps);
  ASSERT_TRUE(done);
  EXPECT_FALSE(done.failedWith(ErrorKind::Other));
  EXPECT_EQ(*done, "A.ORV");
  EXPECT_EQ(steps, 2);
}

TEST(Result, MovableValueComesOut) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
  ASSERT_TRUE(made);
  std::unique_ptr<int> taken = std::move(made).value();
  EXPECT_EQ(*taken, 7);
  Result<std::unique_ptr<int>> refused = ErrorKind::NoMemory;
  EXPECT_TRUE(refused.failedWith(ErrorKind::NoMemory));
  EXPECT_EQ(refused.error().code(), 0u);
}

} // namespace
