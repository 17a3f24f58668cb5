#pragma once

// File services of the host: open, read, write, position, length, and the
// case-insensitive lookup of names. Nothing above this header includes a
// system header for files.

#include "common/host/handle.h"
#include "common/host/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Access { Read, Write, ReadWrite };

// Closes the native handle `handle`, which is released even when the host
// reports an error: the one part of FileHandle that each host has.
Result<void> closeNative(NativeHandle handle);

// An open file; closes itself when destroyed unless closed explicitly.
class FileHandle {
public:
  FileHandle() = default;
  explicit FileHandle(NativeHandle native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      // As on destruction: a file whose close matters is closed explicitly.
      static_cast<void>(close());
      native_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  // A destructor has no one to tell; a file whose close matters (one that
  // was written) is closed explicitly first, and that close is checked.
  ~FileHandle() { static_cast<void>(close()); }

  bool isOpen() const { return native_ != kInvalidHandle; }
  NativeHandle native() const { return native_; }
  NativeHandle release() {
    NativeHandle n = native_;
    native_ = kInvalidHandle;
    return n;
  }
  // Closes the file and reports what the host said.
  Result<void> close() { return isOpen() ? closeNative(release()) : Result<void>(); }

private:
  NativeHandle native_ = kInvalidHandle;
};

// The standard streams as handles that are not closed on destruction.
NativeHandle standardInput();
NativeHandle standardOutput();
NativeHandle standardError();

// Every open below accepts a regular file only: a directory, a FIFO, a
// device or a socket is refused with AccessDenied at once, without waiting
// for a peer. Unless it says otherwise, an open never follows a symbolic
// link at the end of the path: such a link is refused with AccessDenied.
// In a folder that others may write, the name may denote another file at
// any moment; the file opened is the one to look at.

// Opens an existing file; never creates one.
Result<FileHandle> openExisting(const std::string& path, Access access);
// Which symbolic link at the end of the path an open for reading follows:
// none; one that belongs to this process's user or to root, and so to no
// other user of a shared folder (each link of a chain); or any, for a file
// that the user names. Windows does not ask whose a link (or a junction)
// is: there the second follows none.
enum class FinalLink { Refused, FollowedWhenTrusted, Followed };
Result<FileHandle> openForReading(const std::string& path, FinalLink link);
// Creates a missing file, empty. Fails when the name exists; DiskFull when
// the directory has no room for another entry.
Result<void> createEmpty(const std::string& path);
// Opens for writing, creating a missing file, and changes nothing of it:
// the caller looks at what it opened before it writes or empties it.
Result<FileHandle> openWritable(const std::string& path);
// Opens for writing at the end, creating a missing file.
Result<FileHandle> openAppending(const std::string& path);
// Opens the host's null device.
Result<FileHandle> openNullDevice(Access access);

// True when `path` names the same file as the open `handle`.
bool isSameFile(NativeHandle handle, const std::string& path);
// True when two open handles refer to one file.
bool isSameFile(NativeHandle a, NativeHandle b);

// What tells one file from another, whatever names it has.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileId&) const = default;
};
Result<FileId> identityOf(NativeHandle handle);
// The file that `path` itself names; a symbolic link is not followed.
Result<FileId> identityAt(const std::string& path);

// Runs `change` on the open file `file` while no other handle of it is
// open anywhere, in this process or another, and no other can be opened
// until it returns; gives what `change` gives. Busy when another handle is
// open, or when the host cannot tell. Windows cannot: a handle that would
// shut the others out is refused for `file` itself, so there it is always
// Busy.
Result<void> whileAlone(NativeHandle file, const std::function<Result<void>()>& change);

// Forces the entries of a directory (a name given in it) to the device,
// where the host keeps them apart from the files.
Result<void> syncDirectory(const std::string& path);

// Takes the exclusive lock of an open file or directory without waiting:
// Busy when another open holds it. The lock ends with the handle, and so
// with the process that holds it.
Result<void> tryLock(NativeHandle handle);
// Opens the directory `path` and takes its lock, as tryLock does; the
// handle holds it.
Result<FileHandle> lockDirectory(const std::string& path);

// Waits until a read of `handle` would not block (bytes, the end of the
// input, or an error to report); false as soon as a break is requested.
[[nodiscard]] bool waitUntilReadable(NativeHandle handle);

// Reads up to buffer.size() bytes and gives how many; 0 at the end of the
// file.
Result<std::size_t> readSome(NativeHandle handle, std::span<char> buffer);
// Reads until `buffer` is full or the file ends, and gives how many bytes
// it read.
inline Result<std::size_t> readFull(NativeHandle handle, std::span<char> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    Result<std::size_t> part = readSome(handle, buffer.subspan(got));
    if (!part)
      return part;
    if (*part == 0)
      break;
    got += *part;
  }
  return got;
}
// Writes all bytes; a write that stops short is DiskFull.
Result<void> writeAll(NativeHandle handle, std::span<const char> bytes);
Result<void> seekTo(NativeHandle handle, std::int64_t offset);
Result<std::int64_t> positionOf(NativeHandle handle);
Result<std::int64_t> lengthOf(NativeHandle handle);
Result<void> truncateAt(NativeHandle handle, std::int64_t length);
// Empties a file for output where it holds bytes, and leaves an empty one
// as it is: a file system may take the cut of a file for the sign of a
// rewrite and force its new bytes to the device when it is closed, which a
// file just made does not need.
inline Result<void> emptyForOutput(NativeHandle handle) {
  Result<std::int64_t> length = lengthOf(handle);
  if (!length)
    return length.error();
  if (*length == 0)
    return {};
  return truncateAt(handle, 0);
}
// Forces written data to the device.
Result<void> syncToDisk(NativeHandle handle);
// Has the host set aside room for `bytes` bytes from the start of the
// file, without changing its size, so that the writes that follow find
// their blocks waiting. Only a hint: a host or file system that cannot do
// it writes the same bytes all the same.
void reserveSpace(NativeHandle handle, std::int64_t bytes);

// Creates a new file without a name in `directory`, open for reading and
// writing, that vanishes with its last handle, however the process ends.
// Where the host cannot make such a file, it gets a unique name that is
// removed again at once.
Result<FileHandle> createNameless(const std::string& directory);

// The name of an existing file or directory whose letters a to z match
// `path` ignoring case, component by component; an exact match wins. Parts
// that do not exist keep the spelling given.
std::string resolveName(std::string_view path);
// The absolute, lexically normal form of `path`, relative to the current
// directory.
std::string absolutePath(std::string_view path);

// What a name is, without following a symbolic link.
enum class EntryKind { Missing, Regular, Directory, Link, Other };
EntryKind entryKind(const std::string& path);
// What a name is, the file it names (a link as itself) and whether that
// belongs to the user of this process; a missing name is no failure.
struct EntryFacts {
  EntryKind kind = EntryKind::Missing;
  FileId id;
  bool own = false;
};
Result<EntryFacts> factsAt(const std::string& path);
// True for a directory, also through a symbolic link.
bool isDirectory(const std::string& path);

// The file system that holds `path`: which one it is (the `device` of the
// identities of its files) and how many bytes this process may still
// write there.
struct Room {
  std::uint64_t device = 0;
  std::uint64_t free = 0;
};
Result<Room> roomAt(const std::string& path);

// Names in a directory, in no particular order, without "." and "..".
Result<std::vector<std::string>> listDirectory(const std::string& path);

// Size and the times of a file that move when its bytes or its attributes
// change, to notice a change between two looks. Equal stamps do not prove
// equal bytes: a writer may set the times back.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
Result<FileStamp> stampOf(const std::string& path);
Result<FileStamp> stampOf(NativeHandle handle);

Result<void> removeFile(const std::string& path);

// Which end of a copy failed.
enum class CopySide { Source, Target };
// How a copy runs. `breakable`: a break request stops it with Interrupted
// between two blocks. `flushFollows`: the bytes start on their way to the
// device as they are copied, so that the flush after the copy waits less.
// `appending`: every write goes to the end of the target as it then is, so
// that bytes that another writer appends meanwhile are kept.
struct CopyMode {
  bool breakable = false;
  bool flushFollows = true;
  bool appending = false;
};
// A copy's failure and the side that failed.
struct CopyError {
  Error error;
  CopySide side;
};
// Copies every byte from the position of `from` to its end onto `to`.
Result<void, CopyError> copyAll(NativeHandle from, NativeHandle to, CopyMode mode);

} // namespace host
