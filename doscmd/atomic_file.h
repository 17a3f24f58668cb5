#pragma once

// A new version of a file, written beside it under a temporary name and put
// in its place by one rename: the target holds either all its old bytes or
// all its new ones, never a part.

#include "host/file.h"

#include <string>

namespace doscmd {

class AtomicFile {
public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless commit() renamed it.
  ~AtomicFile();

  // Creates the temporary file in the directory of `target`; its name
  // starts with "." so that listings leave it out.
  host::HostError create(const std::string& target);
  int handle() const { return file_.native(); }
  // Gives the temporary file `mode`, forces it to the device, closes it,
  // renames it over the target and forces the directory entry to the device.
  host::HostError commit(unsigned mode);

private:
  std::string directory_;
  std::string target_;
  std::string temporary_; // empty once renamed
  host::FileHandle file_;
};

} // namespace doscmd
