#pragma once

// Run-time error numbers and how a failing operation hands its number to the
// program's end: it throws a RunError, which the program's frame turns into
// the fatal-error report. No step of the tools catches it.

#include <source_location>

namespace rt {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The place of a failing operation in the program's source: the call that
// the tool's own code made.
using Place = std::source_location;

struct RunError {
  int number;
  Place place;
};

[[noreturn]] void raiseError(int number, Place place);

} // namespace rt
