/*
 * Checks rt::dosCondition(), which reads a host error in the light of the operation that met it,
 * against a table of operations, errors and results.
 */
#include "common/dos_condition.h"

#include <gtest/gtest.h>

namespace {

using host::HostError;
using rt::HostOperation;

TEST(DosCondition, EachOperationReadsOnlyItsOwnConditionsAnew) {
  struct Case {
    HostOperation operation;
    HostError reported;
    HostError condition;
  };
  // The same error is tried under both operations: DiskFull becomes NoHandles only when creating a
  // file, and Busy becomes NoMemory only when starting a program. Other errors, and None, pass
  // unchanged.
  const Case cases[] = {
      {HostOperation::CreateFile, HostError::DiskFull, HostError::NoHandles},
      {HostOperation::CreateFile, HostError::Busy, HostError::Busy},
      {HostOperation::CreateFile, HostError::NotFound, HostError::NotFound},
      {HostOperation::CreateFile, HostError::None, HostError::None},
      {HostOperation::StartProgram, HostError::Busy, HostError::NoMemory},
      {HostOperation::StartProgram, HostError::DiskFull, HostError::DiskFull},
      {HostOperation::StartProgram, HostError::NotExecutable, HostError::NotExecutable},
      {HostOperation::StartProgram, HostError::None, HostError::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::dosCondition(c.operation, c.reported), c.condition)
        << static_cast<int>(c.operation) << " " << static_cast<int>(c.reported);
}

} // namespace
