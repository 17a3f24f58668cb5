#include "common/dos_condition.h"

namespace rt {

namespace {

struct Reading {
  HostOperation operation;
  host::HostError reported;
  host::HostError condition;
};

constexpr Reading kReadings[] = {
    // A directory without room for another entry: DOS has no free handle
    // (its error 4, too many open files).
    {HostOperation::CreateFile, host::HostError::DiskFull, host::HostError::NoHandles},
    // No process slot free for the moment: DOS lacks the memory for the
    // program (its error 8, not enough memory).
    {HostOperation::StartProgram, host::HostError::Busy, host::HostError::NoMemory},
};

} // namespace

host::HostError dosCondition(HostOperation operation, host::HostError error) {
  for (const Reading& reading : kReadings)
    if (reading.operation == operation && reading.reported == error)
      return reading.condition;
  return error;
}

} // namespace rt
