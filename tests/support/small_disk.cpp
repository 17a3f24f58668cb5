/*
 * Mounts a tmpfs limited in size and, if asked, in inodes; the path is stored only after success,
 * which tells the destructor whether to unmount.
 */
#include "tests/support/small_disk.h"

#include "tests/support/test_support.h"

#include <sys/mount.h>

#include <filesystem>

namespace testing_support {

bool SmallDisk::mount(const std::string& path, const std::string& size, int entries) {
  if (!runningAsRoot())
    return false;
  std::filesystem::create_directories(path);
  std::string options = "size=" + size;
  if (entries > 0)
    options += ",nr_inodes=" + std::to_string(entries);
  if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return false;
  path_ = path;
  return true;
}

// While files are still open the plain unmount fails; MNT_DETACH then detaches the tree at once.
SmallDisk::~SmallDisk() {
  if (!path_.empty() && ::umount2(path_.c_str(), 0) != 0)
    ::umount2(path_.c_str(), MNT_DETACH);
}

} // namespace testing_support
