#pragma once

// A new version of a file, written beside the file it is for and put at its
// name at the end. While it is written it has no name where the host
// allows; otherwise it has a hidden one that every catchable signal that
// ends the process removes. Putting it in place never takes the name from
// a file other than the one expected there.

#include "common/host/file.h"
#include "common/host/signals.h"

#include <optional>
#include <string>
#include <utility>

namespace host {

class PendingFile {
public:
  PendingFile() = default;
  // Removes the file unless it was put in place or kept.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Makes the file in `directory`, open for reading and writing, given
  // access to its owner only. `hiddenPrefix` (a path) begins any name it
  // takes before its last moment: a name that listings leave out.
  Result<void> create(const std::string& directory, const std::string& hiddenPrefix);
  NativeHandle handle() const { return file_.native(); }

  // Gives the file the name `target`, which must be free: Replaced when a
  // file took it meanwhile, which then stays.
  Result<void> placeAt(const std::string& target);
  // Puts the file at `target` in place of the file `expected`, which then
  // has no name and is handed back open for reading.
  // Replaced when another file bears the name: that file stays at it, and
  // this one keeps its hidden name until it is kept or destroyed. Where the
  // names are exchanged and the other file could not be given its name
  // back, this file bears it and stays there, and the other file lies at
  // displaced() (the target's name, ".other-" and six letters).
  Result<FileHandle> replace(const std::string& target, const FileId& expected);
  // Where another program's file lies that replace() took the name from
  // and could not give it back; empty when none.
  const std::string& displaced() const { return displaced_; }
  // Gives the file a name of its own that begins with `prefix`, leaves it
  // there and gives that name.
  Result<std::string> keepAs(const std::string& prefix);
  // Hands the file over, open for reading and writing, once it is in place
  // or kept: its writer goes on with it.
  FileHandle takeFile() { return settled_ ? std::move(file_) : FileHandle(); }

private:
  Result<void> giveHiddenName();
  void keepDisplaced(const std::string& target);
  void nameIs(std::string path);
  void settle();

  FileHandle file_;
  std::string hiddenPrefix_;
  std::string named_;                    // the name it has now; empty while it has none
  std::string displaced_;                // another program's file, moved out of the way
  std::optional<RemovedOnSignal> guard_; // while the name is hidden
  // The file goes with its last handle: made without a name, or marked so
  // where the host marks a file to be deleted with its last handle.
  bool nameless_ = false;
  bool settled_ = false;
};

} // namespace host
