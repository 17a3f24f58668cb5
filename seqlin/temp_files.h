#pragma once

// The temporary files of one sort. The owner creates them in the folder
// named by TMPDIR (default /tmp) and removes every one that is still there
// when it is destroyed: at the normal end, after a failure and after a
// break alike.

#include "common/host/file.h"

#include <string>
#include <vector>

namespace seqlin {

class TempFiles {
public:
  TempFiles();
  ~TempFiles();
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  // A new empty file, open for writing; returns its path.
  std::string create(host::FileHandle& out);
  // Removes a file made by create once its contents are no longer needed.
  void remove(const std::string& path);

private:
  std::string directory_;
  std::vector<std::string> paths_;
};

} // namespace seqlin
