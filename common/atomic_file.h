#pragma once

// A new version of a file, written beside it and put in its place at the
// end: the target holds either all its old bytes or all its new ones, never
// a part. The new version replaces only the file that bore the name when it
// began; it takes that file's attributes, or those of a new file.

#include "common/host/file.h"
#include "common/host/pending_file.h"

#include <optional>
#include <string>

namespace rt {

class AtomicFile {
public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Begins a new version of `target`. Notes the file that bears the name
  // now: none, or a regular file that this process may write (a rename
  // would replace even a read-only file). The new file is made beside it,
  // hidden (".NAME.copy-XXXXXX") where it needs a name before its last
  // moment; such a file of an earlier writer of the same target that ended
  // without removing it is removed first.
  host::Result<void> create(const std::string& target);
  host::NativeHandle handle() const { return file_.handle(); }
  // True when the file that bore the target's name at create() held
  // bytes: a new version that replaces it must reach the device before it
  // does, since it may be their only copy.
  bool replacesData() const { return foundSize_ > 0; }

  // Whether commit() waits until the new bytes and the new name are on the
  // device.
  enum class Durability { OnDevice, InCache };
  // Gives the new file every attribute of the file it replaces (or fails
  // with AttributesNotKept), or those of a new file, and puts it at the
  // target in place of the file found by create(), never of another:
  // Replaced when another file bears the name, which then stays.
  host::Result<void> commit(Durability durability);
  // Where the file lies that had taken the target's name and that commit()
  // could not give the name back: the new version bears it instead. Empty
  // when there is none.
  const std::string& displaced() const { return file_.displaced(); }
  // Leaves the new file beside the target under a name of its own
  // ("NAME.PREFIX-XXXXXX", seen in listings) and returns that name; empty
  // when it cannot be named.
  std::string keep(std::string_view prefix);

private:
  void removeStale() const;

  std::string directory_;
  std::string target_;
  std::string name_; // the target's name within its directory
  host::PendingFile file_;
  host::FileHandle foundFile_; // open for writing while the version is made
  std::optional<host::FileId> foundId_;
  std::int64_t foundSize_ = 0;
};

} // namespace rt
