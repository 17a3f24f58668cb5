#include "seqlin/temp_files.h"

#include "seqlin/failure.h"

#include "common/host/path.h"

namespace seqlin {

TempFiles::TempFiles() : directory_(host::tempDirectory()) {}

host::FileHandle TempFiles::create() {
  host::Result<host::FileHandle> file = host::createNameless(directory_);
  if (!file) {
    // Only a missing folder keeps a new file from being created as missing.
    host::Error error = file.error();
    if (error == host::ErrorKind::NotFound)
      error = {host::ErrorKind::PathNotFound, error.code()};
    fail("Fehler beim Anlegen einer tempor\x84ren Datei in " + directory_, error);
  }
  return std::move(*file);
}

} // namespace seqlin
