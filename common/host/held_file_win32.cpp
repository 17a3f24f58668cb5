// Held logs for Windows hosts. Only Win32 code lives here. cmd.exe's copy
// writes into the file it finds at the target, so the held original first
// moves aside to a backup name that no listing of logs matches, by its
// handle; the copy then makes a new file at the free name. The backup's
// name carries the file's own identity, so that a later run tells a
// backup from a file that merely bears such a name. The backup goes when
// the result stands, goes back over the copy's own result otherwise, and
// one that a run ended by force left is put back by the next run.
//
// A program that holds the log open keeps the repair from it: a writer's
// later bytes would go into the backup, which is deleted, and a program
// that does not share the file's deletion keeps it from moving aside.
// Share modes tell both: a second handle that shares no writing is
// refused while any handle writes.

#include "common/host/held_file.h"

#include "common/host/attributes.h"
#include "common/host/held_names.h"
#include "common/host/path.h"
#include "common/host/pending_file.h"
#include "common/host/system_win32.h"

#include <windows.h>

namespace host {

namespace {

// The backup beside the log, NAME.logsan-bak-IDENTITY: `dir *.orv` matches
// neither it nor its short name, whose extension is "LOG". The identity is
// the file's number on its volume, in 16 hexadecimal digits.
constexpr std::string_view kBackupMark = ".logsan-bak-";
constexpr std::size_t kIdentityDigits = 16;
constexpr int kNameTries = 100;
// A writer that has the copy's result open keeps it from being replaced;
// the put-back tries again for about a second.
constexpr int kReplaceTries = 50;
constexpr DWORD kReplacePauseMs = 20;

std::string identityText(const FileId& id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(kIdentityDigits, '0');
  for (std::size_t i = 0; i < kIdentityDigits; ++i)
    text[kIdentityDigits - 1 - i] = kHex[(id.number >> (4 * i)) & 0xF];
  return text;
}

std::string backupOf(const std::string& path, const FileId& id) {
  return path + std::string(kBackupMark) + identityText(id);
}

// Whether another program holds the file on `held` open so that it may not
// be repaired: HeldOpen. A handle that asks to delete it, sharing all, is
// refused by a program that does not share that; one that shares no
// writing, by every program that writes. The second handle is kept in
// `noWriters` while the caller needs no writer to come.
HostError othersHolding(NativeHandle held, FileHandle& noWriters) {
  HANDLE deleting = ::ReOpenFile(held, GENERIC_READ | DELETE, kShareAll, 0);
  if (deleting == INVALID_HANDLE_VALUE)
    return fromLastError();
  ::CloseHandle(deleting);
  HANDLE reading = ::ReOpenFile(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
  if (reading == INVALID_HANDLE_VALUE)
    return fromLastError();
  noWriters = FileHandle(reading);
  return HostError::None;
}

// Gives the file on `mover` a visible name that begins with `prefix`.
HostError renameAside(NativeHandle mover, const std::string& prefix, std::string& keptAt) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string candidate = prefix + uniqueSuffix();
    HostError error = renameTo(mover, candidate, false);
    if (error == HostError::Replaced)
      continue;
    if (error == HostError::None)
      keptAt = candidate;
    return error;
  }
  return HostError::AccessDenied;
}

// Opens the held file once more at the name it now bears, with `rights`.
// A name-free handle of its own would not do: a file system may carry out
// a rename for the handle that made it only. Replaced when another file
// bears the name.
HostError openAgain(NativeHandle held, const std::string& path, DWORD rights, FileHandle& out) {
  HANDLE again = ::CreateFileW(wideName(path).c_str(), rights | SYNCHRONIZE, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (again == INVALID_HANDLE_VALUE)
    return fromLastError();
  out = FileHandle(again);
  return isSameFile(held, out.native()) ? HostError::None : HostError::Replaced;
}

DWORD attributesOf(NativeHandle handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : 0;
}

bool setAttributes(NativeHandle handle, DWORD attributes) {
  FILE_BASIC_INFO basic{}; // times of 0 stay as they are
  basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Takes the read-only attribute from the held file at `path` for as long
// as this object lives, so that it can be written or deleted.
class Writable {
public:
  Writable(NativeHandle held, const std::string& path) {
    attributes_ = attributesOf(held);
    if (!(attributes_ & FILE_ATTRIBUTE_READONLY))
      return;
    error_ = openAgain(held, path, FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, marks_);
    if (error_ == HostError::None &&
        !setAttributes(marks_.native(), attributes_ & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
      error_ = fromLastError();
  }
  ~Writable() { static_cast<void>(restore()); }
  Writable(const Writable&) = delete;
  Writable& operator=(const Writable&) = delete;

  HostError error() const { return error_; }
  // Gives the file its attribute back; false when that failed.
  bool restore() {
    if (!marks_.isOpen())
      return true;
    bool restored = setAttributes(marks_.native(), attributes_);
    static_cast<void>(marks_.close());
    return restored;
  }
  // The file goes; nothing is to be given back.
  void forget() { static_cast<void>(marks_.close()); }

private:
  DWORD attributes_ = 0;
  FileHandle marks_;
  HostError error_ = HostError::None;
};

// Appends the bytes of `from` from `offset` to its end to the held file at
// `path`; `end` is where the copy stopped reading.
HostError appendTo(NativeHandle held, const std::string& path, NativeHandle from,
                   std::int64_t offset, std::int64_t& end) {
  end = offset;
  std::int64_t length = 0;
  if (HostError error = lengthOf(from, length); error != HostError::None)
    return error;
  if (length <= offset)
    return HostError::None;
  Writable writable(held, path);
  if (writable.error() != HostError::None)
    return writable.error();
  FileHandle writer;
  HostError error = openAgain(held, path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, writer);
  if (error == HostError::None)
    error = seekTo(from, offset);
  CopySide failed = CopySide::Source;
  if (error == HostError::None)
    error = copyAll(from, writer.native(),
                    CopyMode{.breakable = false, .flushFollows = true, .appending = true}, failed);
  if (error == HostError::None)
    error = positionOf(from, end);
  if (error == HostError::None)
    error = syncToDisk(writer.native());
  if (HostError closed = writer.close(); error == HostError::None)
    error = closed;
  if (!writable.restore() && error == HostError::None)
    error = HostError::AttributesNotKept;
  return error;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size())
    return false;
  std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    if (lower(tail[i]) != lower(ending[i]))
      return false;
  }
  return true;
}

} // namespace

HeldFile::~HeldFile() {
  if (aside_.empty())
    return;
  // The run ends while the copy runs or is judged: the original goes back
  // at its free name, or beside the file that took it.
  if (renameTo(file_.native(), path_, false) == HostError::Replaced) {
    std::string keptAt;
    static_cast<void>(renameAside(file_.native(), asidePrefix(path_), keptAt));
  }
}

HostError HeldFile::hold(const std::string& path) {
  path_ = path;
  // Only for reading: cmd.exe's redirections open the log without sharing
  // its deletion, and would not get it while a handle may delete it.
  if (HostError error = openExisting(path, Access::Read, file_); error != HostError::None)
    return error;
  FileHandle noWriters;
  return othersHolding(file_.native(), noWriters);
}

HostError HeldFile::beforeCopy(std::string& keptAt) {
  if (!isSameFile(file_.native(), path_))
    return HostError::Replaced;
  // No program may write to the original from here until it has left its
  // name: a writer that opens it meanwhile is refused, and knows it.
  FileHandle noWriters;
  if (HostError error = othersHolding(file_.native(), noWriters); error != HostError::None)
    return error;
  // From here on the hold may rename and delete the file. Every rename
  // goes through this handle, which then knows the file's name.
  HANDLE mover = ::ReOpenFile(file_.native(), GENERIC_READ | DELETE | SYNCHRONIZE, kShareAll, 0);
  if (mover == INVALID_HANDLE_VALUE)
    return fromLastError();
  FileHandle held(mover);
  FileId id;
  if (HostError error = identityOf(held.native(), id); error != HostError::None)
    return error;
  std::string backup = backupOf(path_, id);
  if (HostError error = renameTo(held.native(), backup, false); error != HostError::None)
    return error == HostError::Replaced ? HostError::BackupNameTaken : error;
  // The handle moved the held file itself; should the backup be another
  // file all the same, the name gets back what it had.
  if (!isSameFile(held.native(), backup)) {
    static_cast<void>(renameTo(held.native(), path_, false));
    return HostError::Replaced;
  }
  static_cast<void>(noWriters.close());
  file_ = std::move(held);
  aside_ = std::move(backup);
  // A file that another program put at the free name at once would take
  // the copy's bytes: it stays, and the original goes beside it.
  if (entryKind(path_) != EntryKind::Missing) {
    if (keepAside(keptAt) != HostError::None) {
      keptAt = aside_;
      aside_.clear();
    }
    return HostError::Replaced;
  }
  return HostError::None;
}

HostError HeldFile::release() {
  // The copy made a new file: it takes the original's attributes and
  // security descriptor, or the original goes back.
  HANDLE landed =
      ::CreateFileW(wideName(path_).c_str(),
                    READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (landed == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED ? HostError::AttributesNotKept : fromWin32(error);
  }
  FileHandle result(landed);
  if (isSameFile(result.native(), file_.native()))
    return HostError::Replaced;
  if (HostError error = keepAttributes(file_.native(), result.native()); error != HostError::None)
    return error;
  if (HostError error = result.close(); error != HostError::None)
    return error;
  if (aside_.empty())
    return file_.close();
  // The backup goes with the hold's handle; where the file system kept its
  // name all the same, by that name. One that cannot be removed now keeps
  // its attributes, and the next run finds and names it.
  FileId id;
  bool known = identityOf(file_.native(), id) == HostError::None;
  auto stillThere = [&] {
    FileId found;
    return known && identityAt(aside_, found) == HostError::None && found == id;
  };
  Writable writable(file_.native(), aside_);
  static_cast<void>(goesWithLastHandle(file_.native(), true));
  HostError closed = file_.close();
  if (stillThere())
    static_cast<void>(removeFile(aside_));
  if (stillThere())
    static_cast<void>(writable.restore());
  else
    writable.forget();
  aside_.clear();
  return closed;
}

HostError HeldFile::putBack(FileHandle landed, std::int64_t appendedFrom, std::string& keptAt) {
  if (aside_.empty()) {
    // The original never left its name.
    if (isSameFile(file_.native(), path_))
      return HostError::None;
    return keepAside(keptAt) == HostError::None ? HostError::Replaced : HostError::Other;
  }
  HostError error = HostError::None;
  FileId landedId;
  bool replacing = landed.isOpen();
  if (replacing)
    error = identityOf(landed.native(), landedId);
  // A file open here could not be replaced.
  static_cast<void>(landed.close());
  std::int64_t carried = appendedFrom;
  for (int tries = 1; error == HostError::None; ++tries) {
    if (!replacing) {
      error = renameTo(file_.native(), path_, false);
      break;
    }
    // Only the landed file gives way: another that took the name stays.
    // What a writer appended to it follows the original's bytes.
    FileHandle current;
    FileId currentId;
    HostError opened = openExisting(path_, Access::Read, current);
    if (opened == HostError::NotFound) {
      replacing = false;
      continue;
    }
    error = opened == HostError::None ? identityOf(current.native(), currentId) : opened;
    if (error == HostError::None && !(currentId == landedId))
      error = HostError::Replaced;
    if (error == HostError::None)
      error = appendTo(file_.native(), aside_, current.native(), carried, carried);
    static_cast<void>(current.close());
    if (error != HostError::None)
      break;
    error = renameTo(file_.native(), path_, true);
    if ((error == HostError::AccessDenied || error == HostError::Busy ||
         error == HostError::HeldOpen) &&
        tries < kReplaceTries) {
      ::Sleep(kReplacePauseMs);
      error = HostError::None;
      continue;
    }
    break;
  }
  if (error != HostError::None) {
    // The backup holds every byte of the original: it goes into plain view.
    if (keepAside(keptAt) != HostError::None) {
      keptAt = aside_;
      aside_.clear();
    }
    return error;
  }
  aside_.clear();
  return HostError::None;
}

HostError HeldFile::keepAside(std::string& keptAt) {
  if (!aside_.empty()) {
    HostError error = renameAside(file_.native(), asidePrefix(path_), keptAt);
    if (error == HostError::None)
      aside_.clear();
    return error;
  }
  // The original bears its name: its bytes go into a file of their own.
  std::string directory = parentOf(path_);
  PendingFile aside;
  HostError error = aside.create(directory, hiddenPrefix(path_));
  CopySide failed = CopySide::Source;
  if (error == HostError::None)
    error = seekTo(file_.native(), 0);
  if (error == HostError::None)
    error = copyAll(file_.native(), aside.handle(), CopyMode{.breakable = false}, failed);
  if (error == HostError::None)
    error = shareAccess(file_.native(), aside.handle());
  if (error == HostError::None)
    error = syncToDisk(aside.handle());
  if (error == HostError::None)
    error = aside.keepAs(asidePrefix(path_), keptAt);
  return error;
}

std::vector<LeftOriginal> recoverLeftOriginals(const std::string& directory) {
  std::vector<LeftOriginal> left;
  std::vector<std::string> names;
  if (listDirectory(directory, names) != HostError::None)
    return left;
  for (const std::string& name : names) {
    std::size_t tail = kBackupMark.size() + kIdentityDigits;
    if (name.size() <= tail ||
        !endsWithIgnoringCase(name.substr(0, name.size() - kIdentityDigits), kBackupMark))
      continue;
    std::string log = name.substr(0, name.size() - tail);
    std::string backup = joinPath(directory, name);
    // Only a regular file that bears its own identity in the name is a
    // backup: a folder, or a file that a user gave such a name, is left
    // as it is.
    FileId id;
    if (entryKind(backup) != EntryKind::Regular || identityAt(backup, id) != HostError::None ||
        !endsWithIgnoringCase(name, identityText(id)))
      continue;
    HANDLE found = ::CreateFileW(wideName(backup).c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (found == INVALID_HANDLE_VALUE) {
      left.push_back({log, backup});
      continue;
    }
    FileHandle file(found);
    FileId opened;
    if (identityOf(file.native(), opened) != HostError::None || !(opened == id))
      continue;
    std::string target = joinPath(directory, log);
    HostError error = renameTo(file.native(), target, false);
    if (error == HostError::None)
      continue;
    std::string keptAt = backup;
    if (error == HostError::Replaced)
      static_cast<void>(renameAside(file.native(), asidePrefix(target), keptAt));
    left.push_back({log, keptAt});
  }
  return left;
}

} // namespace host
