#include "seqlin/temp_files.h"

#include "seqlin/failure.h"

#include <cstdlib>

namespace seqlin {

namespace {

std::string tempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

} // namespace

TempFiles::TempFiles() : directory_(tempDirectory()) {}

TempFiles::~TempFiles() {
  // The last try: a file that cannot be removed even now has no one left
  // to be reported to.
  for (const std::string& path : paths_)
    static_cast<void>(host::removeFile(path));
}

std::string TempFiles::create(host::FileHandle& out) {
  // The list has room for the path before the file exists, so that no file
  // escapes it.
  std::string& path = paths_.emplace_back();
  host::HostError error = host::createUnique(directory_ + "/seqlin-", path, out);
  if (error != host::HostError::None) {
    paths_.pop_back();
    // Only a missing folder keeps a new file from being created as missing.
    if (error == host::HostError::NotFound)
      error = host::HostError::PathNotFound;
    fail("Fehler beim Anlegen einer tempor\x84ren Datei in " + directory_, error);
  }
  return path;
}

void TempFiles::remove(const std::string& path) {
  // A file that cannot be removed now stays listed for the destructor.
  if (host::removeFile(path) == host::HostError::None)
    std::erase(paths_, path);
}

} // namespace seqlin
