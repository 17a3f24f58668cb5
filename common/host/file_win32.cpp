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

HostError FileHandle::close() {
  if (native_ == kInvalidHandle)
    return HostError::None;
  NativeHandle handle = release();
  // The handle is released even when the close reports an error.
  if (!::CloseHandle(handle))
    return fromLastError();
  return HostError::None;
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

HostError openWith(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                   FileHandle& out, void* security = nullptr) {
  HANDLE handle =
      ::CreateFileW(wideName(path).c_str(), access, kShareAll,
                    static_cast<SECURITY_ATTRIBUTES*>(security), disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return fromLastError();
  out = FileHandle(handle);
  return HostError::None;
}

// Only a file on a disk is a file here: a device, a pipe, a directory or a
// reparse point (a symbolic link or a junction, opened as itself) is
// refused as POSIX refuses a FIFO or a link.
HostError refuseIrregular(NativeHandle handle) {
  if (::GetFileType(handle) != FILE_TYPE_DISK)
    return HostError::AccessDenied;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info))
    return fromLastError();
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return HostError::AccessDenied;
  return HostError::None;
}

// Refuses a name that exists as anything but a regular file, before a
// write opens it.
HostError refuseIrregularName(const std::string& path) {
  EntryKind kind = entryKind(path);
  return kind == EntryKind::Missing || kind == EntryKind::Regular ? HostError::None
                                                                  : HostError::AccessDenied;
}

// Opens a regular file on a disk; `follow` says whether a symbolic link at
// the name counts as what it points to. The check on the open handle also
// holds when the name changed since it was looked at.
HostError openRegular(const std::string& path, DWORD access, DWORD disposition, bool follow,
                      FileHandle& out) {
  FileHandle opened;
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  if (HostError error = openWith(path, access, disposition, flags, opened);
      error != HostError::None)
    return error;
  if (HostError error = refuseIrregular(opened.native()); error != HostError::None)
    return error;
  out = std::move(opened);
  return HostError::None;
}

// A handle that only asks for the attributes: it opens directories and
// links as well, and no file's sharing keeps it out.
HostError openAttributes(const std::string& path, bool follow, FileHandle& out) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return openWith(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags, out);
}

FileId idFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

HostError openExisting(const std::string& path, Access access, FileHandle& out) {
  return openRegular(path, desiredAccess(access), OPEN_EXISTING, false, out);
}

HostError openForReading(const std::string& path, FinalLink link, FileHandle& out) {
  // A link is followed only for a file that the user names: who made a
  // link is not asked here, so a link that must be trusted is not
  // followed at all.
  return openRegular(path, desiredAccess(Access::Read), OPEN_EXISTING, link == FinalLink::Followed,
                     out);
}

HostError createEmpty(const std::string& path) {
  FileHandle created;
  // CREATE_NEW takes no link at the name either: the name must be free.
  if (HostError error = openWith(path, GENERIC_WRITE, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, created);
      error != HostError::None)
    return error;
  return created.close();
}

HostError openWritable(const std::string& path, FileHandle& out) {
  if (HostError error = refuseIrregularName(path); error != HostError::None)
    return error;
  return openRegular(path, desiredAccess(Access::Write), OPEN_ALWAYS, false, out);
}

HostError openAppending(const std::string& path, FileHandle& out) {
  if (HostError error = refuseIrregularName(path); error != HostError::None)
    return error;
  // Without the right to write at any place, every write goes to the end
  // of the file as it then is.
  constexpr DWORD kAppend =
      FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
  return openRegular(path, kAppend, OPEN_ALWAYS, false, out);
}

HostError openNullDevice(Access access, FileHandle& out) {
  return openWith("NUL", desiredAccess(access), OPEN_EXISTING, 0, out);
}

bool isSameFile(NativeHandle handle, const std::string& path) {
  FileHandle named;
  FileId a;
  FileId b;
  return openAttributes(path, true, named) == HostError::None &&
         identityOf(handle, a) == HostError::None &&
         identityOf(named.native(), b) == HostError::None && a == b;
}

bool isSameFile(NativeHandle a, NativeHandle b) {
  FileId first;
  FileId second;
  return identityOf(a, first) == HostError::None && identityOf(b, second) == HostError::None &&
         first == second;
}

HostError identityOf(NativeHandle handle, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info))
    return fromLastError();
  id = idFrom(info);
  return HostError::None;
}

HostError identityAt(const std::string& path, FileId& id) {
  FileHandle named;
  if (HostError error = openAttributes(path, false, named); error != HostError::None)
    return error;
  return identityOf(named.native(), id);
}

HostError whileAlone(NativeHandle, const std::function<HostError()>&) {
  // Every handle here shares reading, writing and deleting, this process's
  // own too, so no open can tell whether another is open.
  return HostError::Busy;
}

HostError syncDirectory(const std::string&) {
  // The file system keeps the entries of a directory in its journal with
  // the files; there is nothing of their own to force.
  return HostError::None;
}

namespace {

// Locks on Windows keep other processes from the bytes they cover, so the
// lock covers one byte far beyond any end of file: it tells holders apart
// and leaves every byte of the file to everyone.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

} // namespace

HostError tryLock(NativeHandle handle) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return HostError::None;
  DWORD error = ::GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? HostError::Busy
                                                                    : fromWin32(error);
}

HostError lockDirectory(const std::string& path, FileHandle& out) {
  // A directory takes no lock of its own here: the lock is a mutex named
  // by the folder's identity, which its holder keeps until it ends.
  FileHandle directory;
  if (HostError error = openAttributes(path, true, directory); error != HostError::None)
    return error;
  FileId id;
  if (HostError error = identityOf(directory.native(), id); error != HostError::None)
    return error;
  wchar_t name[96];
  std::swprintf(name, sizeof name / sizeof name[0], L"Global\\logsan-folder-%08llx-%016llx",
                static_cast<unsigned long long>(id.device),
                static_cast<unsigned long long>(id.number));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) {
    // A mutex of that name that this user may not open belongs to a run of
    // another user in the same folder.
    DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED ? HostError::Busy : fromWin32(error);
  }
  FileHandle lock(mutex);
  switch (::WaitForSingleObject(mutex, 0)) {
  case WAIT_OBJECT_0:
  case WAIT_ABANDONED: // its holder ended without letting it go
    out = std::move(lock);
    return HostError::None;
  case WAIT_TIMEOUT:
    return HostError::Busy;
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

HostError readSome(NativeHandle handle, std::span<char> buffer, std::size_t& got) {
  constexpr std::size_t kLargestRead = std::size_t{1} << 30;
  DWORD read = 0;
  got = 0;
  if (!::ReadFile(handle, buffer.data(), static_cast<DWORD>(std::min(buffer.size(), kLargestRead)),
                  &read, nullptr)) {
    DWORD error = ::GetLastError();
    // The writer of a pipe has closed it: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
      return HostError::None;
    return fromWin32(error);
  }
  got = read;
  return HostError::None;
}

namespace {

// Writes all bytes to a file or a pipe; `atEnd` puts each write at the end
// of the file as it is then.
HostError writeBytes(NativeHandle handle, std::span<const char> bytes, bool atEnd) {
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
      return HostError::DiskFull;
    bytes = bytes.subspan(written);
  }
  return HostError::None;
}

} // namespace

HostError writeAll(NativeHandle handle, std::span<const char> bytes) {
  // A console takes characters, not bytes.
  if (isTerminal(handle))
    return writeToConsole(handle, {bytes.data(), bytes.size()});
  return writeBytes(handle, bytes, false);
}

HostError seekTo(NativeHandle handle, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(handle, to, nullptr, FILE_BEGIN))
    return fromLastError();
  return HostError::None;
}

HostError positionOf(NativeHandle handle, std::int64_t& offset) {
  LARGE_INTEGER none{};
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(handle, none, &at, FILE_CURRENT))
    return fromLastError();
  offset = at.QuadPart;
  return HostError::None;
}

HostError lengthOf(NativeHandle handle, std::int64_t& length) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle, &size))
    return fromLastError();
  length = size.QuadPart;
  return HostError::None;
}

HostError truncateAt(NativeHandle handle, std::int64_t length) {
  // The position stays where it is, as on POSIX.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end))
    return fromLastError();
  return HostError::None;
}

HostError syncToDisk(NativeHandle handle) {
  // A pipe's flush would wait for its reader, and a device has nothing to
  // force.
  if (::GetFileType(handle) != FILE_TYPE_DISK)
    return HostError::None;
  if (!::FlushFileBuffers(handle))
    return fromLastError();
  return HostError::None;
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

// Creates a file of a new name that starts with `prefix`, with `flags`
// and the access that only its owner has.
HostError createUniquely(const std::string& prefix, DWORD access, DWORD share, DWORD flags,
                         std::string& path, FileHandle& out) {
  OwnerOnlySecurity security;
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string candidate = prefix + uniqueSuffix();
    HANDLE handle = ::CreateFileW(wideName(candidate).c_str(), access, share,
                                  static_cast<SECURITY_ATTRIBUTES*>(security.attributes()),
                                  CREATE_NEW, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      path = candidate;
      out = FileHandle(handle);
      return HostError::None;
    }
    DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return fromWin32(error);
  }
  return HostError::AccessDenied;
}

} // namespace

HostError createNameless(const std::string& directory, FileHandle& out) {
  // The file has a name, but it goes with the last handle, also when the
  // process is killed: a file to be deleted on close.
  std::string path;
  return createUniquely(joinPath(directory, ".nameless-"), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_FLAG_DELETE_ON_CLOSE,
                        path, out);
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
  FileHandle entry;
  if (openAttributes(path, false, entry) != HostError::None)
    return ::GetFileAttributesW(wideName(path).c_str()) == INVALID_FILE_ATTRIBUTES
               ? EntryKind::Missing
               : EntryKind::Other;
  if (::GetFileType(entry.native()) != FILE_TYPE_DISK)
    return EntryKind::Other;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(entry.native(), &info))
    return EntryKind::Other;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return EntryKind::Link;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    return EntryKind::Directory;
  return EntryKind::Regular;
}

HostError factsAt(const std::string& path, EntryFacts& facts) {
  facts = {};
  facts.kind = entryKind(path);
  if (facts.kind == EntryKind::Missing)
    return HostError::None;
  FileHandle named;
  if (HostError error = openAttributes(path, false, named); error != HostError::None)
    return error;
  // Whose the file is, its descriptor says, which a handle for the
  // attributes alone may not read: a second one of the same file asks for
  // that too. The owner may always read it; a file whose descriptor this
  // process may not read is another's.
  HANDLE described = ::ReOpenFile(named.native(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (described != INVALID_HANDLE_VALUE) {
    FileHandle owned(described);
    facts.own = isOwnFile(owned.native());
  }
  return identityOf(named.native(), facts.id);
}

bool isDirectory(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(wideName(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HostError roomAt(const std::string& path, Room& room) {
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(wideName(path).c_str(), &available, nullptr, nullptr))
    return fromLastError();
  FileId id;
  if (HostError error = identityAt(path, id); error != HostError::None)
    return error;
  room.device = id.device;
  room.free = available.QuadPart;
  return HostError::None;
}

HostError listDirectory(const std::string& path, std::vector<std::string>& names) {
  WIN32_FIND_DATAW found{};
  std::wstring pattern = wideName(joinPath(path.empty() ? "." : path, "*"));
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  names.clear();
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? HostError::None : fromWin32(error);
  }
  std::unique_ptr<void, BOOL (*)(HANDLE)> closer(search, &::FindClose);
  do {
    std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..")
      names.push_back(narrowName(name));
  } while (::FindNextFileW(search, &found));
  DWORD error = ::GetLastError();
  return error == ERROR_NO_MORE_FILES ? HostError::None : fromWin32(error);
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

HostError stampOf(NativeHandle handle, FileStamp& stamp) {
  FILE_BASIC_INFO times{};
  LARGE_INTEGER size{};
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) ||
      !::GetFileSizeEx(handle, &size))
    return fromLastError();
  stamp = {size.QuadPart, nanoseconds(times.LastWriteTime), nanoseconds(times.ChangeTime)};
  return HostError::None;
}

HostError stampOf(const std::string& path, FileStamp& stamp) {
  FileHandle named;
  if (HostError error = openAttributes(path, true, named); error != HostError::None)
    return error;
  return stampOf(named.native(), stamp);
}

HostError removeFile(const std::string& path) {
  if (!::DeleteFileW(wideName(path).c_str()))
    return fromLastError();
  return HostError::None;
}

namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;

} // namespace

HostError copyAll(NativeHandle from, NativeHandle to, CopyMode mode, CopySide& failed) {
  // The device gets the bytes in the file system's own time; a flush after
  // the copy waits for them.
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  for (;;) {
    if (mode.breakable && breakRequested())
      return HostError::Interrupted;
    std::size_t got = 0;
    if (HostError error = readSome(from, {buffer.get(), kCopyBlock}, got);
        error != HostError::None) {
      failed = CopySide::Source;
      return error;
    }
    if (got == 0)
      return HostError::None;
    if (HostError error = writeBytes(to, {buffer.get(), got}, mode.appending);
        error != HostError::None) {
      failed = CopySide::Target;
      return error;
    }
  }
}

} // namespace host
