#pragma once

// What a host service gives back: its value, or the error that kept it from
// one. An error carries its kind, the condition that the run-time reads (a
// missing file, a full disk, a name that another file took), and the
// system's own code (the errno on POSIX, the Win32 error code on Windows),
// so that a message can name the cause that no kind stands for. A result
// cannot be dropped unnoticed, moves as cheaply as its value, and throws
// nothing: a failure travels up as a value, one early return per caller.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace host {

// The conditions that the run-time reads; each host's sources map the
// system's codes onto them.
enum class ErrorKind {
  NotFound,          // the file itself is missing
  PathNotFound,      // a directory of the path is missing or not a directory
  AccessDenied,      // refused by permissions, or the name is a directory
  ReadOnlyFs,        // the file system is mounted read-only
  Busy,              // the file is busy or locked; no process slot free now
  HeldOpen,          // another program holds the file open and shares with no
                     // one the access that the operation needs
  NoHandles,         // no free file handle
  DiskFull,          // no space or quota left
  IoError,           // the device reported an input/output error
  NameTooLong,       // the name or path exceeds the host's limit
  NoMemory,          // memory exhausted
  NotExecutable,     // a program file that cannot be run
  BrokenPipe,        // the reading end of a pipe was closed
  Interrupted,       // a break request stopped the operation
  Replaced,          // another file took the name while the operation ran
  AttributesNotKept, // owner, group, access list, extended attributes or
                     // flags of a file cannot be given to its new version
  BackupNameTaken,   // the name that a file was to move aside to is taken
  Other,             // none of these: only the system's code says what it was
};

// A failure of a host service: its kind and the system's code.
class Error {
public:
  // `code` is the system's own number for what failed; 0 where the
  // condition is the host layer's own finding (Replaced, AttributesNotKept,
  // a write that stopped short), with no system call that failed.
  constexpr Error(ErrorKind kind, std::uint32_t code = 0) : kind_(kind), code_(code) {}

  constexpr ErrorKind kind() const { return kind_; }
  constexpr std::uint32_t code() const { return code_; }

  friend constexpr bool operator==(const Error& error, ErrorKind kind) {
    return error.kind_ == kind;
  }
  friend constexpr bool operator==(const Error&, const Error&) = default;

private:
  ErrorKind kind_;
  std::uint32_t code_;
};

// The system's code of an error as a message names it: on POSIX the C
// library's name of the errno and its number ("ESTALE, 116"; the number
// alone where it has no name), on Windows "Windows-Fehler" and the number
// (the host names its codes only in sentences of the system's language).
std::string codeText(std::uint32_t code);

// A value of type T, or an error of type E. E is the host's Error but for a
// service whose failure says more (which end of a copy failed).
template <typename T, typename E = Error> class [[nodiscard]] Result {
public:
  Result(T value) : value_(std::move(value)) {}
  Result(E error) : error_(std::move(error)) {}
  Result(ErrorKind kind) : error_(std::in_place, Error(kind)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The value, of a success only.
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // The error, of a failure only.
  const E& error() const { return *error_; }
  bool failedWith(ErrorKind kind) const { return error_ && *error_ == kind; }

private:
  // Exactly one of them holds something.
  std::optional<T> value_;
  std::optional<E> error_;
};

// Success, or an error, for a service that gives no value.
template <typename E> class [[nodiscard]] Result<void, E> {
public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}
  Result(ErrorKind kind) : error_(std::in_place, Error(kind)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // The error, of a failure only.
  const E& error() const { return *error_; }
  bool failedWith(ErrorKind kind) const { return error_ && *error_ == kind; }

private:
  std::optional<E> error_;
};

} // namespace host

// Passes the failure of `expression`, a Result, up to the caller as the
// caller's own Result, and goes on after a success. A macro, because only
// a macro can return from the function it stands in: the one way a failure
// goes up then takes one line instead of a test and a return each time.
#define RETURN_IF_ERROR(expression)                                                                \
  do {                                                                                             \
    if (auto&& returnIfError_ = (expression); !returnIfError_)                                     \
      return returnIfError_.error();                                                               \
  } while (false)
