#include "common/dos_condition.h"

namespace rt {

namespace {

struct Reading {
  HostOperation operation;
  host::ErrorKind reported;
  host::ErrorKind condition;
};

constexpr Reading kReadings[] = {
    // A directory without room for another entry: DOS has no free handle
    // (its error 4, too many open files).
    {HostOperation::CreateFile, host::ErrorKind::DiskFull, host::ErrorKind::NoHandles},
    // No process slot free for the moment: DOS lacks the memory for the
    // program (its error 8, not enough memory).
    {HostOperation::StartProgram, host::ErrorKind::Busy, host::ErrorKind::NoMemory},
};

} // namespace

host::Error dosCondition(HostOperation operation, host::Error error) {
  for (const Reading& reading : kReadings)
    if (reading.operation == operation && error == reading.reported)
      return {reading.condition, error.code()};
  return error;
}

} // namespace rt
