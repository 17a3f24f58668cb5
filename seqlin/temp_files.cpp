#include "seqlin/temp_files.h"

#include "seqlin/failure.h"

#include "common/host/path.h"

namespace seqlin {

TempFiles::TempFiles() : directory_(host::tempDirectory()) {}

host::FileHandle TempFiles::create() {
  host::FileHandle file;
  host::HostError error = host::createNameless(directory_, file);
  if (error != host::HostError::None) {
    // Only a missing folder keeps a new file from being created as missing.
    if (error == host::HostError::NotFound)
      error = host::HostError::PathNotFound;
    fail("Fehler beim Anlegen einer tempor\x84ren Datei in " + directory_, error);
  }
  return file;
}

} // namespace seqlin
