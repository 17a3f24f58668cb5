/*
 * Checks that rt::dosCondition turns certain host errors into other kinds depending on the
 * operation, and leaves the remaining kinds and the error code as they were.
 */
#include "common/dos_condition.h"

#include <gtest/gtest.h>

namespace {

using host::ErrorKind;
using rt::HostOperation;

TEST(DosCondition, EachOperationReadsOnlyItsOwnConditionsAnewAndKeepsTheCode) {
  struct Case {
    HostOperation operation;
    ErrorKind reported;
    ErrorKind condition;
  };
  // DiskFull and Busy stand under both operations, so a change meant for one operation cannot slip
  // into the other unnoticed.
  const Case cases[] = {
      {HostOperation::CreateFile, ErrorKind::DiskFull, ErrorKind::NoHandles},
      {HostOperation::CreateFile, ErrorKind::Busy, ErrorKind::Busy},
      {HostOperation::CreateFile, ErrorKind::NotFound, ErrorKind::NotFound},
      {HostOperation::StartProgram, ErrorKind::Busy, ErrorKind::NoMemory},
      {HostOperation::StartProgram, ErrorKind::DiskFull, ErrorKind::DiskFull},
      {HostOperation::StartProgram, ErrorKind::NotExecutable, ErrorKind::NotExecutable},
  };
  constexpr std::uint32_t kCode = 28;
  for (const Case& c : cases) {
    host::Error read = rt::dosCondition(c.operation, host::Error(c.reported, kCode));
    EXPECT_EQ(read.kind(), c.condition)
        << static_cast<int>(c.operation) << " " << static_cast<int>(c.reported);
    EXPECT_EQ(read.code(), kCode);
  }
}

} // namespace
