#pragma once

// Conditions that a host service reports. Each host source file maps its own
// error codes onto these; the run-time maps them onto its error numbers.
namespace host {

// Laid out by hand: the pinned formatter breaks an enum with an attribute.
// clang-format off
enum class [[nodiscard]] HostError {
  None,
  NotFound,      // the file itself is missing
  PathNotFound,  // a directory of the path is missing or not a directory
  AccessDenied,  // refused by permissions, or the name is a directory
  ReadOnlyFs,    // the file system is mounted read-only
  Busy,          // the file is busy or locked; no process slot free now
  HeldOpen,      // another program holds the file open and shares with no
                 // one the access that the operation needs
  NoHandles,     // no free file handle
  DiskFull,      // no space or quota left
  IoError,       // the device reported an input/output error
  NameTooLong,   // the name or path exceeds the host's limit
  NoMemory,      // memory exhausted
  NotExecutable, // a program file that cannot be run
  BrokenPipe,    // the reading end of a pipe was closed
  Interrupted,   // a break request stopped the operation
  Replaced,      // another file took the name while the operation ran
  AttributesNotKept, // owner, group, access list, extended attributes or
                     // flags of a file cannot be given to its new version
  BackupNameTaken,   // the name that a file was to move aside to is taken
  Other,
};
// clang-format on

} // namespace host
