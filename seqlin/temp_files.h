#pragma once

// The temporary files of one sort: new files in the host's folder for
// temporary files (TMPDIR, default /tmp, on POSIX). None of them has a
// name: each vanishes with its handle, however the process ends, even when
// it is killed.

#include "common/host/file.h"

#include <string>

namespace seqlin {

class TempFiles {
public:
  TempFiles();

  // A new empty file, open for writing and reading.
  host::FileHandle create();
  // The folder, as messages name it.
  const std::string& directory() const { return directory_; }

private:
  std::string directory_;
};

} // namespace seqlin
