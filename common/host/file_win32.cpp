// File services for Windows hosts. Only Win32 code lives here: binary
// handles of CreateFileW, never the C run-time's text mode.

#include "common/host/file.h"

#include "common/host/attributes.h"
#include "common/host/path.h"
#include "common/host/signals.h"
#include "common/host/system_win32.h"
#include "common/host/terminal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace host {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // As on destruction: a file whose close matters is closed explicitly.
    static_cast<void>(close());
    native_ = other.release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  // A destructor has no one to tell; a file whose close matters (one that
  // was written) is closed explicitly first, and that close is checked.
  static_cast<void>(close());
}

Result<void> FileHandle::close() {
  if (native_ == kInvalidHandle)
    return {};
  NativeHandle handle = release();
  // The handle is released even when the close reports an error.
  if (!::CloseHandle(handle))
    return fromLastError();
  return {};
}

namespace {

// A process started without a standard handle has none (NULL).
NativeHandle standardHandle(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle == nullptr ? kInvalidHandle : handle;
}

} // namespace

NativeHandle standardInput() {
  return standardHandle(STD_INPUT_HANDLE);
}
NativeHandle standardOutput() {
  return standardHandle(STD_OUTPUT_HANDLE);
}
NativeHandle standardError() {
  return standardHandle(STD_ERROR_HANDLE);
}

namespace {

// Every handle may be asked what it is, as fstat may ask any descriptor.
DWORD desiredAccess(Access access) {
  switch (access) {
  case Access::Read:
    return GENERIC_READ;
  case Access::Write:
    return GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  case Access::ReadWrite:
    return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

Result<FileHandle> openWith(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  HANDLE handle = ::CreateFileW(wideName(path).c_str(), access, kShareAll, nullptr, disposition,
                                flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return fromLastError();
  return FileHandle(handle);
}

// Only a file on a disk is a file here: a device, a pipe, a directory or a
// reparse point (a symbolic link or a junction, opened as itself) is
// refused as POSIX refuses a FIFO or a link.
Result<void> refuseIrregular(NativeHandle handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK)
    return ErrorKind::AccessDenied;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info))
    return fromLastError();
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return ErrorKind::AccessDenied;
  return {};
}

// Refuses a name that exists as anything but a regular file, before a
// write opens it.
Result<void> refuseIrregularName(const std::string& path) {
  EntryKind kind = entryKind(path);
  if (kind != EntryKind::Missing && kind != EntryKind::Regular)
    return ErrorKind::AccessDenied;
  return {};
}

// Opens a regular file on a disk; `follow` says whether a symbolic link at
// the name counts as what it points to. The check on the open handle also
// holds when the name changed since it was looked at.
Result<FileHandle> openRegular(const std::string& path, DWORD access, DWORD disposition,
                               bool follow) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Result<FileHandle> opened = openWith(path, access, disposition, flags);
  if (!opened)
    return opened.error();
  RETURN_IF_ERROR(refuseIrregular(opened->native()));
  return opened;
}

// A handle that only asks for the attributes: it opens directories and
// links as well, and no file's sharing keeps it out.
Result<FileHandle> openAttributes(const std::string& path, bool follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return openWith(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
}

FileId idFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

Result<FileHandle> openExisting(const std::string& path, Access access) {
  return openRegular(path, desiredAccess(access), OPEN_EXISTING, false);
}

Result<FileHandle> openForReading(const std::string& path, FinalLink link) {
  // A link is followed only for a file that the user names: who made a
  // link is not asked here, so a link that must be trusted is not
  // followed at all.
  return openRegular(path, desiredAccess(Access::Read), OPEN_EXISTING, link == FinalLink::Followed);
}

Result<void> createEmpty(const std::string& path) {
  // CREATE_NEW takes no link at the name either: the name must be free.
  Result<FileHandle> created = openWith(path, GENERIC_WRITE, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (!created)
    return created.error();
  return created->close();
}

Result<FileHandle> openWritable(const std::string& path) {
  RETURN_IF_ERROR(refuseIrregularName(path));
  return openRegular(path, desiredAccess(Access::Write), OPEN_ALWAYS, false);
}

Result<FileHandle> openAppending(const std::string& path) {
  RETURN_IF_ERROR(refuseIrregularName(path));
  // Without the right to write at any place, every write goes to the end
  // of the file as it then is.
  constexpr DWORD kAppend =
      FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
  return openRegular(path, kAppend, OPEN_ALWAYS, false);
}

Result<FileHandle> openNullDevice(Access access) {
  return openWith("NUL", desiredAccess(access), OPEN_EXISTING, 0);
}

bool isSameFile(NativeHandle handle, const std::string& path) {
  Result<FileHandle> named = openAttributes(path, true);
  return named && isSameFile(handle, named->native());
}

bool isSameFile(NativeHandle a, NativeHandle b) {
  Result<FileId> first = identityOf(a);
  Result<FileId> second = identityOf(b);
  return first && second && *first == *second;
}

Result<FileId> identityOf(NativeHandle handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info))
    return fromLastError();
  return idFrom(info);
}

Result<FileId> identityAt(const std::string& path) {
  Result<FileHandle> named = openAttributes(path, false);
  if (!named)
    return named.error();
  return identityOf(named->native());
}

Result<void> whileAlone(NativeHandle, const std::function<Result<void>()>&) {
  // Every handle here shares reading, writing and deleting, this process's
  // own too, so no open can tell whether another is open.
  return ErrorKind::Busy;
}

Result<void> syncDirectory(const std::string&) {
  // The file system keeps the entries of a directory in its journal with
  // the files; there is nothing of their own to force.
  return {};
}

namespace {

// Locks on Windows keep other processes from the bytes they cover, so the
// lock covers one byte far beyond any end of file: it tells holders apart
// and leaves every byte of the file to everyone.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

} // namespace

Result<void> tryLock(NativeHandle handle) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return {};
  DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
    return Error(ErrorKind::Busy, error);
  return fromWin32(error);
}

Result<FileHandle> lockDirectory(const std::string& path) {
  // A directory takes no lock of its own here: the lock is a mutex named
  // by the folder's identity, which its holder keeps until it ends.
  Result<FileHandle> directory = openAttributes(path, true);
  if (!directory)
    return directory.error();
  Result<FileId> id = identityOf(directory->native());
  if (!id)
    return id.error();
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\logsan-folder-%08llx-%016llx",
                static_cast<unsigned long long>(id->device),
                static_cast<unsigned long long>(id->number));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) {
    // A mutex of that name that this user may not open belongs to a run of
    // another user in the same folder.
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED)
      return Error(ErrorKind::Busy, error);
    return fromWin32(error);
  }
  FileHandle lock(mutex);
  switch (::WaitForSingleObject(mutex, 0)) {
  case WAIT_OBJECT_0:
  case WAIT_ABANDONED: // its holder ended without letting it go
    return lock;
  case WAIT_TIMEOUT:
    return ErrorKind::Busy;
  default:
    return fromLastError();
  }
}

bool waitUntilReadable(NativeHandle handle) {
  // A break is seen after this long at most.
  constexpr DWORD kBreakLatencyMs = 100;
  constexpr DWORD kPipePollMs = 10;
  DWORD type = ::GetFileType(handle);
  DWORD mode = 0;
  bool console = type == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
  for (;;) {
    if (breakRequested())
      return false;
    if (type == FILE_TYPE_PIPE) {
      DWORD available = 0;
      // A failure is the end of the input or an error, for the read to
      // report.
      if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0)
        return true;
      ::Sleep(kPipePollMs);
    } else if (console) {
      if (::WaitForSingleObject(handle, kBreakLatencyMs) != WAIT_TIMEOUT)
        return true;
    } else {
      return true; // a file or a device never makes a read wait for a peer
    }
  }
}

Result<std::size_t> readSome(NativeHandle handle, std::span<char> buffer) {
  constexpr std::size_t kLargestRead = std::size_t{1} << 30;
  DWORD read = 0;
  if (!::ReadFile(handle, buffer.data(), static_cast<DWORD>(std::min(buffer.size(), kLargestRead)),
                  &read, nullptr)) {
    DWORD error = ::GetLastError();
    // The writer of a pipe has closed it: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
      return std::size_t{0};
    return fromWin32(error);
  }
  return std::size_t{read};
}

namespace {

// Writes all bytes to a file or a pipe; `atEnd` puts each write at the end
// of the file as it is then.
Result<void> writeBytes(NativeHandle handle, std::span<const char> bytes, bool atEnd) {
  constexpr std::size_t kLargestWrite = std::size_t{1} << 30;
  while (!bytes.empty()) {
    OVERLAPPED end{};
    end.Offset = 0xFFFFFFFF;
    end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(),
                     static_cast<DWORD>(std::min(bytes.size(), kLargestWrite)), &written,
                     atEnd ? &end : nullptr))
      return fromLastError();
    if (written == 0)
      return ErrorKind::DiskFull; // a write that took nothing, with no error code
    bytes = bytes.subspan(written);
  }
  return {};
}

} // namespace

Result<void> writeAll(NativeHandle handle, std::span<const char> bytes) {
  // A console takes characters, not bytes.
  if (isTerminal(handle))
    return writeToConsole(handle, {bytes.data(), bytes.size()});
  return writeBytes(handle, bytes, false);
}

Result<void> seekTo(NativeHandle handle, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN))
    return fromLastError();
  return {};
}

Result<std::int64_t> positionOf(NativeHandle handle) {
  LARGE_INTEGER none{};
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(handle, none, &at, FILE_CURRENT))
    return fromLastError();
  return std::int64_t{at.QuadPart};
}

Result<std::int64_t> lengthOf(NativeHandle handle) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size))
    return fromLastError();
  return std::int64_t{size.QuadPart};
}

Result<void> truncateAt(NativeHandle handle, std::int64_t length) {
  // The position stays where it is, as on POSIX.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end))
    return fromLastError();
  return {};
}

Result<void> syncToDisk(NativeHandle handle) {
  // A pipe's flush would wait for its reader, and a device has nothing to
  // force.
  if (::GetFileType(handle) != FILE_TYPE_DISK)
    return {};
  if (!::FlushFileBuffers(handle))
    return fromLastError();
  return {};
}

void reserveSpace(NativeHandle handle, std::int64_t bytes) {
  if (bytes <= 0)
    return;
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = bytes;
  // Only a hint: the writes that follow find their room all the same.
  static_cast<void>(::SetFileInformationByHandle(handle, FileAllocationInfo, &room, sizeof room));
}

namespace {

constexpr int kNameTries = 100;

} // namespace

Result<FileHandle> createNameless(const std::string& directory) {
  // The file has a name of its own that starts with `prefix`, but it goes
  // with the last handle, also when the process is killed: a file to be
  // deleted on close, which only its owner may use.
  std::string prefix = joinPath(directory, ".nameless-");
  OwnerOnlySecurity security;
  for (int tries = 0; tries < kNameTries; ++tries) {
    HANDLE handle = ::CreateFileW(
        wideName(prefix + uniqueSuffix()).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
        static_cast<SECURITY_ATTRIBUTES*>(security.attributes()), CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
            FILE_FLAG_DELETE_ON_CLOSE,
        nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return FileHandle(handle);
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return fromWin32(error);
  }
  return ErrorKind::AccessDenied;
}

std::string resolveName(std::string_view path) {
  // The host's own lookup ignores the letter case of names.
  return std::string(path);
}

std::string absolutePath(std::string_view path) {
  std::wstring wide = wideName(path.empty() ? std::string_view(".") : path);
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return std::string(path);
  std::wstring full(size, L'\0');
  DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size)
    return std::string(path);
  full.resize(length);
  return narrowName(full);
}

EntryKind entryKind(const std::string& path) {
  Result<FileHandle> entry = openAttributes(path, false);
  if (!entry)
    return ::GetFileAttributesW(wideName(path).c_str()) == INVALID_FILE_ATTRIBUTES
               ? EntryKind::Missing
               : EntryKind::Other;
  if (::GetFileType(entry->native()) != FILE_TYPE_DISK)
    return EntryKind::Other;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(entry->native(), &info))
    return EntryKind::Other;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return EntryKind::Link;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return EntryKind::Directory;
  return EntryKind::Regular;
}

Result<EntryFacts> factsAt(const std::string& path) {
  EntryFacts facts;
  facts.kind = entryKind(path);
  if (facts.kind == EntryKind::Missing)
    return facts;
  Result<FileHandle> named = openAttributes(path, false);
  if (!named)
    return named.error();
  // Whose the file is, its descriptor says, which a handle for the
  // attributes alone may not read: a second one of the same file asks for
  // that too. The owner may always read it; a file whose descriptor this
  // process may not read is another's.
  HANDLE described = ::ReOpenFile(named->native(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (described != INVALID_HANDLE_VALUE) {
    FileHandle owned(described);
    facts.own = isOwnFile(owned.native());
  }
  Result<FileId> id = identityOf(named->native());
  if (!id)
    return id.error();
  facts.id = *id;
  return facts;
}

bool isDirectory(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(wideName(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<Room> roomAt(const std::string& path) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(wideName(path).c_str(), &available, nullptr, nullptr))
    return fromLastError();
  Result<FileId> id = identityAt(path);
  if (!id)
    return id.error();
  return Room{id->device, available.QuadPart};
}

Result<std::vector<std::string>> listDirectory(const std::string& path) {
  WIN32_FIND_DATAW found{};
  std::wstring pattern = wideName(joinPath(path.empty() ? "." : path, "*"));
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND)
      return names;
    return fromWin32(error);
  }
  std::unique_ptr<void, BOOL (*)(HANDLE)> closer(search, &::FindClose);
  do {
    std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..")
      names.push_back(narrowName(name));
  } while (::FindNextFileW(search, &found));
  DWORD error = ::GetLastError();
  if (error != ERROR_NO_MORE_FILES)
    return fromWin32(error);
  return names;
}

namespace {

// The file times count in 100 ns from 1601; from 1970 on in nanoseconds
// they fit 64 bits, as on POSIX.
constexpr std::int64_t kTickNs = 100;
constexpr std::int64_t kTicksBefore1970 = 116444736000000000;

std::int64_t nanoseconds(const LARGE_INTEGER& time) {
  return (time.QuadPart - kTicksBefore1970) * kTickNs;
}

} // namespace

Result<FileStamp> stampOf(NativeHandle handle) {
  FILE_BASIC_INFO times{};
  LARGE_INTEGER size{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) ||
      !::GetFileSizeEx(handle, &size))
    return fromLastError();
  return FileStamp{size.QuadPart, nanoseconds(times.LastWriteTime), nanoseconds(times.ChangeTime)};
}

Result<FileStamp> stampOf(const std::string& path) {
  Result<FileHandle> named = openAttributes(path, true);
  if (!named)
    return named.error();
  return stampOf(named->native());
}

Result<void> removeFile(const std::string& path) {
  if (!::DeleteFileW(wideName(path).c_str()))
    return fromLastError();
  return {};
}

namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

} // namespace

Result<void, CopyError> copyAll(NativeHandle from, NativeHandle to, CopyMode mode) {
  // The device gets the bytes in the file system's own time; a flush after
  // the copy waits for them.
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  for (;;) {
    if (mode.breakable && breakRequested())
      return CopyError{ErrorKind::Interrupted, CopySide::Source};
    Result<std::size_t> got = readSome(from, {buffer.get(), kCopyBlock});
    if (!got)
      return CopyError{got.error(), CopySide::Source};
    if (*got == 0)
      return {};
    if (Result<void> written = writeBytes(to, {buffer.get(), *got}, mode.appending); !written)
      return CopyError{written.error(), CopySide::Target};
  }
}

} // namespace host
