// New versions of files for Windows hosts. Only Win32 code lives here:
// the file has a hidden name from the start and is marked to go with its
// last handle until it takes its name, so that nothing of it is left
// however the process ends; names change by handle.

#include "common/host/pending_file.h"

#include "common/host/system_win32.h"

#include <windows.h>

namespace host {

namespace {

constexpr int kNameTries = 100;

// The rights of a new version: its bytes, its name, and its access list.
constexpr DWORD kPendingAccess =
    GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC | WRITE_OWNER;

} // namespace

PendingFile::~PendingFile() {
  if (settled_ || named_.empty())
    return;
  static_cast<void>(file_.close()); // a marked file goes with it
  if (!nameless_)
    static_cast<void>(::DeleteFileW(wideName(named_).c_str()));
}

void PendingFile::nameIs(std::string path) {
  named_ = std::move(path);
}

void PendingFile::settle() {
  settled_ = true;
  guard_.reset();
}

Result<void> PendingFile::create(const std::string&, const std::string& hiddenPrefix) {
  hiddenPrefix_ = hiddenPrefix;
  OwnerOnlySecurity security;
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string path = hiddenPrefix + uniqueSuffix();
    HANDLE handle = ::CreateFileW(wideName(path).c_str(), kPendingAccess, kShareAll,
                                  static_cast<SECURITY_ATTRIBUTES*>(security.attributes()),
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        continue;
      return fromWin32(error);
    }
    file_ = FileHandle(handle);
    nameIs(std::move(path));
    // Marked, the file is as good as nameless: it goes however the process
    // ends. Without the mark, the destructor still removes it on every end
    // that runs it.
    nameless_ = markDeletion(file_.native(), DeletionMark::Set).ok();
    return {};
  }
  return fromWin32(ERROR_FILE_EXISTS);
}

Result<void> PendingFile::placeAt(const std::string& target) {
  // A file that keeps its mark would go with its last handle after it
  // took the name.
  if (nameless_) {
    RETURN_IF_ERROR(markDeletion(file_.native(), DeletionMark::Cleared));
    nameless_ = false;
  }
  if (Result<void> renamed = renameTo(file_.native(), target, NameTaken::Fails); !renamed) {
    nameless_ = markDeletion(file_.native(), DeletionMark::Set).ok();
    return renamed;
  }
  nameIs(target);
  settle();
  return {};
}

Result<FileHandle> PendingFile::replace(const std::string& target, const FileId& expected) {
  // A file that another program holds open cannot be renamed over here:
  // the expected file first takes a hidden name of its own, by its handle,
  // and this one takes the free name.
  HANDLE found = ::CreateFileW(wideName(target).c_str(), GENERIC_READ | DELETE, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (found == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Error(ErrorKind::Replaced, error) : fromWin32(error);
  }
  FileHandle old(found);
  Result<FileId> id = identityOf(old.native());
  if (!id)
    return id.error();
  if (!(*id == expected) || ::GetFileType(old.native()) != FILE_TYPE_DISK)
    return ErrorKind::Replaced;
  Result<void> moved = ErrorKind::Replaced;
  std::string away;
  for (int tries = 0; tries < kNameTries && moved.failedWith(ErrorKind::Replaced); ++tries) {
    away = hiddenPrefix_ + uniqueSuffix();
    moved = renameTo(old.native(), away, NameTaken::Fails);
  }
  if (!moved)
    return moved.error();
  if (Result<void> placed = placeAt(target); !placed) {
    // The name went to another file meanwhile: the old one goes back if
    // it still can, or keeps its hidden name.
    static_cast<void>(renameTo(old.native(), target, NameTaken::Fails));
    return placed.error();
  }
  // The old file loses its hidden name too; what reads it through the
  // handle still can, until the handle goes.
  static_cast<void>(::DeleteFileW(wideName(away).c_str()));
  return old;
}

Result<std::string> PendingFile::keepAs(const std::string& prefix) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string candidate = prefix + uniqueSuffix();
    Result<void> placed = placeAt(candidate);
    if (placed.failedWith(ErrorKind::Replaced))
      continue;
    if (!placed)
      return placed.error();
    return candidate;
  }
  return fromWin32(ERROR_FILE_EXISTS);
}

} // namespace host
