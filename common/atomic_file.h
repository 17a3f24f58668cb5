#pragma once

// A new version of a file, written beside it under a temporary name and put
// in its place by one rename: the target holds either all its old bytes or
// all its new ones, never a part.

#include "common/host/file.h"

#include <string>

namespace rt {

class AtomicFile {
public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless commit() renamed it or keep() kept it.
  ~AtomicFile();

  // Creates the temporary file ".NAME.copy-XXXXXX" in the directory of the
  // target NAME and holds its lock while it is open; the leading "." keeps
  // it out of listings. A temporary file of an earlier writer of the same
  // target whose lock is free (its writer ended without removing it) is
  // removed first.
  host::HostError create(const std::string& target);
  host::NativeHandle handle() const { return file_.native(); }
  // Whether commit() waits until the new bytes and the new name are on the
  // device: a file that holds the only copy of its lines must be; a work
  // file made anew on every use need not.
  enum class Durability { OnDevice, InCache };
  // Gives the temporary file `attributes`, closes it and renames it over
  // the target; with OnDevice it forces the bytes to the device before the
  // rename and the directory entry after it.
  host::HostError commit(const host::FileAttributes& attributes, Durability durability);
  // Closes the temporary file and leaves it in place; returns its path.
  std::string keep();

private:
  void removeStale(std::string_view name) const;

  std::string directory_;
  std::string target_;
  std::string temporary_; // empty once renamed or kept
  host::FileHandle file_;
};

} // namespace rt
