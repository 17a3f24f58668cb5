#pragma once

// A small file system of its own (a tmpfs of a fixed size) for tests of a
// full disk; unmounted again on destruction, whatever the test did. Needs
// root; mount() says whether it worked.

#include <string>

namespace testing_support {

class SmallDisk {
public:
  SmallDisk() = default;
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Creates `path` and mounts a file system of `size` (such as "64k") on
  // it; false when this process may not or cannot. With `entries`, it holds
  // at most that many files and directories, its own root included.
  bool mount(const std::string& path, const std::string& size, int entries = 0);

private:
  std::string path_;
};

} // namespace testing_support
