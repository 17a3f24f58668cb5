#pragma once

// File services of the host: open, read, write, position, length, and the
// case-insensitive lookup of names. Nothing above this header includes a
// system header for files.

#include "host/host_error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class Access { Read, Write, ReadWrite };

// An open file; closes itself when destroyed unless closed explicitly.
class FileHandle {
public:
  FileHandle() = default;
  explicit FileHandle(int native) : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool isOpen() const { return native_ >= 0; }
  int native() const { return native_; }
  int release() {
    int n = native_;
    native_ = -1;
    return n;
  }
  // Closes the file and reports what the host said.
  HostError close();

private:
  int native_ = -1;
};

// The standard streams as handles that are not closed on destruction.
int standardInput();
int standardOutput();
int standardError();

// Opens an existing file; never creates one.
HostError openExisting(const std::string& path, Access access, FileHandle& out);
// Creates a missing file, empty. Fails with AccessDenied when it exists.
HostError createEmpty(const std::string& path);
// Opens for writing, creating the file or emptying it. Used by programs
// that write a whole new file.
HostError openTruncated(const std::string& path, FileHandle& out);

// Opens for writing at the end, creating a missing file.
HostError openAppending(const std::string& path, FileHandle& out);
// Opens the host's null device.
HostError openNullDevice(Access access, FileHandle& out);
// True when `path` names the same file as the open `handle`.
bool isSameFile(int handle, const std::string& path);
// The permission bits that a new file receives.
unsigned newFileMode();
// Forces the entries of a directory (a rename into it) to the device.
HostError syncDirectory(const std::string& path);

// Waits until a read of `handle` would not block (bytes, the end of the
// input, or an error to report); false as soon as a break is requested.
bool waitUntilReadable(int handle);

// Reads up to buffer.size() bytes; got is 0 at the end of the file.
HostError readSome(int handle, std::span<char> buffer, std::size_t& got);
// Writes all bytes; a write that stops short is DiskFull.
HostError writeAll(int handle, std::span<const char> bytes);
HostError seekTo(int handle, std::int64_t offset);
HostError lengthOf(int handle, std::int64_t& length);
HostError truncateAt(int handle, std::int64_t length);
// Forces written data to the device.
HostError syncToDisk(int handle);

// The name of an existing file or directory whose letters a to z match
// `path` ignoring case, component by component; an exact match wins. Parts
// that do not exist keep the spelling given.
std::string resolveName(std::string_view path);
// The absolute, lexically normal form of `path`, relative to the current
// directory.
std::string absolutePath(std::string_view path);

enum class EntryKind { Missing, Regular, Directory, Other };
EntryKind entryKind(const std::string& path);

// Names in a directory, in no particular order, without "." and "..".
HostError listDirectory(const std::string& path, std::vector<std::string>& names);

// Size and modification time of an existing file, to notice any change.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
HostError stampOf(const std::string& path, FileStamp& stamp);

// Creates a new file with a unique name that starts with `prefix` (a path
// and the beginning of a name) and opens it for writing.
HostError createUnique(const std::string& prefix, std::string& path, FileHandle& out);

HostError renameReplacing(const std::string& from, const std::string& to);
HostError removeFile(const std::string& path);
// Permission bits of an existing file, and setting them on a handle.
HostError permissionsOf(const std::string& path, unsigned& mode);
HostError setPermissions(int handle, unsigned mode);

} // namespace host
