#pragma once

// Run-time error numbers and how a failing operation hands its number to the
// program's end: it throws the fatal end (rt::FatalEnd, common/program_end.h)
// with the number and its place, which the program's frame turns into the
// fatal-error report. No step of the tools catches it.

#include <source_location>
#include <string>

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

// What a failure is about, in plain words beside the report: the file it
// concerns (empty for none) and its cause, both in code page 850 (an empty
// cause: the message of the error number says it).
struct ErrorDetail {
  std::string file;
  std::string cause;
};

// Throws the fatal end of error `number` at `place`.
[[noreturn]] void raiseError(int number, Place place, ErrorDetail detail = {});

} // namespace rt
