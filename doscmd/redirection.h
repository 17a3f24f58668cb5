#pragma once

// The standard handles of one command: the files that its redirections
// name, or else the interpreter's own handles.

#include "doscmd/command_line.h"

#include "common/host/file.h"

#include <span>

namespace doscmd {

class CommandStreams {
public:
  // Opens the files in the order of the line; a later redirection of the
  // same direction replaces an earlier one. Names match files ignoring the
  // case of a to z; "nul" is the null device. Reports the first file that
  // cannot be opened and returns false.
  [[nodiscard]] bool open(std::span<const Redirection> redirections);

  // The redirected handles for a started program; kInvalidHandle where it
  // inherits.
  host::NativeHandle redirectedInput() const { return input_.native(); }
  host::NativeHandle redirectedOutput() const { return output_.native(); }
  // Where an internal command writes.
  host::NativeHandle output() const {
    return output_.isOpen() ? output_.native() : host::standardOutput();
  }

private:
  host::FileHandle input_;
  host::FileHandle output_;
};

} // namespace doscmd
