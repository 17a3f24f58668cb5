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
// writing, by every program that writes. Otherwise it gives the second
// handle, which the caller keeps while it needs no writer to come.
Result<FileHandle> othersHolding(NativeHandle held) {
  HANDLE deleting = ::ReOpenFile(held, GENERIC_READ | DELETE, kShareAll, 0);
  if (deleting == INVALID_HANDLE_VALUE)
    return fromLastError();
  ::CloseHandle(deleting);
  HANDLE reading = ::ReOpenFile(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
  if (reading == INVALID_HANDLE_VALUE)
    return fromLastError();
  return FileHandle(reading);
}

// Gives the file on `mover` a visible name that begins with `prefix`, and
// gives that name.
Result<std::string> renameAside(NativeHandle mover, const std::string& prefix) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::string candidate = prefix + uniqueSuffix();
    Result<void> renamed = renameTo(mover, candidate, NameTaken::Fails);
    if (renamed.failedWith(ErrorKind::Replaced))
      continue;
    if (!renamed)
      return renamed.error();
    return candidate;
  }
  return fromWin32(ERROR_FILE_EXISTS);
}

// Opens the held file once more at the name it now bears, with `rights`.
// A name-free handle of its own would not do: a file system may carry out
// a rename for the handle that made it only. Replaced when another file
// bears the name.
Result<FileHandle> openAgain(NativeHandle held, const std::string& path, DWORD rights) {
  HANDLE again = ::CreateFileW(wideName(path).c_str(), rights | SYNCHRONIZE, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (again == INVALID_HANDLE_VALUE)
    return fromLastError();
  FileHandle opened(again);
  if (!isSameFile(held, opened.native()))
    return ErrorKind::Replaced;
  return opened;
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
    Result<FileHandle> marks = openAgain(held, path, FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES);
    if (!marks) {
      made_ = marks.error();
      return;
    }
    marks_ = std::move(*marks);
    if (!setAttributes(marks_.native(), attributes_ & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
      made_ = fromLastError();
  }
  ~Writable() { static_cast<void>(restore()); }
  Writable(const Writable&) = delete;
  Writable& operator=(const Writable&) = delete;

  // Whether the file could be made writable.
  const Result<void>& made() const { return made_; }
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
  Result<void> made_;
};

// Appends the bytes of `from` from `offset` to its end through `writer`,
// and gives where the copy stopped reading.
Result<std::int64_t> appendThrough(FileHandle& writer, NativeHandle from, std::int64_t offset) {
  RETURN_IF_ERROR(seekTo(from, offset));
  if (Result<void, CopyError> copied =
          copyAll(from, writer.native(),
                  CopyMode{.breakable = false, .flushFollows = true, .appending = true});
      !copied)
    return copied.error().error;
  Result<std::int64_t> end = positionOf(from);
  if (!end)
    return end;
  RETURN_IF_ERROR(syncToDisk(writer.native()));
  RETURN_IF_ERROR(writer.close());
  return end;
}

// Appends the bytes of `from` from `offset` to its end to the held file at
// `path`, and gives where the copy stopped reading.
Result<std::int64_t> appendTo(NativeHandle held, const std::string& path, NativeHandle from,
                              std::int64_t offset) {
  Result<std::int64_t> length = lengthOf(from);
  if (!length)
    return length;
  if (*length <= offset)
    return offset;
  Writable writable(held, path);
  RETURN_IF_ERROR(writable.made());
  Result<FileHandle> writer = openAgain(held, path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES);
  if (!writer)
    return writer.error();
  Result<std::int64_t> end = appendThrough(*writer, from, offset);
  if (!writable.restore() && end)
    return ErrorKind::AttributesNotKept;
  return end;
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

// Puts the held file, aside at `aside`, back at `path` in place of the file
// `landed` (not open: at the free name), followed by what a writer
// appended to the landed file from `appendedFrom` on.
Result<void> returnOver(NativeHandle held, const std::string& path, const std::string& aside,
                        FileHandle landed, std::int64_t appendedFrom) {
  if (!landed.isOpen())
    return renameTo(held, path, NameTaken::Fails);
  Result<FileId> landedId = identityOf(landed.native());
  // A file open here could not be replaced.
  static_cast<void>(landed.close());
  if (!landedId)
    return landedId.error();
  std::int64_t carried = appendedFrom;
  for (int tries = 1;; ++tries) {
    // Only the landed file gives way: another that took the name stays.
    // What a writer appended to it follows the original's bytes.
    Result<FileHandle> current = openExisting(path, Access::Read);
    if (current.failedWith(ErrorKind::NotFound))
      return renameTo(held, path, NameTaken::Fails);
    if (!current)
      return current.error();
    Result<FileId> currentId = identityOf(current->native());
    if (!currentId)
      return currentId.error();
    if (!(*currentId == *landedId))
      return ErrorKind::Replaced;
    Result<std::int64_t> appended = appendTo(held, aside, current->native(), carried);
    static_cast<void>(current->close());
    if (!appended)
      return appended.error();
    carried = *appended;
    Result<void> renamed = renameTo(held, path, NameTaken::Replaced);
    bool inUse = renamed.failedWith(ErrorKind::AccessDenied) ||
                 renamed.failedWith(ErrorKind::Busy) || renamed.failedWith(ErrorKind::HeldOpen);
    if (!inUse || tries >= kReplaceTries)
      return renamed;
    ::Sleep(kReplacePauseMs);
  }
}

} // namespace

HeldFile::~HeldFile() {
  if (aside_.empty())
    return;
  // The run ends while the copy runs or is judged: the original goes back
  // at its free name, or beside the file that took it.
  if (renameTo(file_.native(), path_, NameTaken::Fails).failedWith(ErrorKind::Replaced))
    static_cast<void>(renameAside(file_.native(), asidePrefix(path_)));
}

Result<void> HeldFile::hold(const std::string& path) {
  path_ = path;
  // Only for reading: cmd.exe's redirections open the log without sharing
  // its deletion, and would not get it while a handle may delete it.
  Result<FileHandle> opened = openExisting(path, Access::Read);
  if (!opened)
    return opened.error();
  file_ = std::move(*opened);
  Result<FileHandle> noWriters = othersHolding(file_.native());
  if (!noWriters)
    return noWriters.error();
  return {};
}

Result<void> HeldFile::beforeCopy() {
  kept_.clear();
  if (!isSameFile(file_.native(), path_))
    return ErrorKind::Replaced;
  // No program may write to the original from here until it has left its
  // name: a writer that opens it meanwhile is refused, and knows it.
  Result<FileHandle> noWriters = othersHolding(file_.native());
  if (!noWriters)
    return noWriters.error();
  // From here on the hold may rename and delete the file. Every rename
  // goes through this handle, which then knows the file's name.
  HANDLE mover = ::ReOpenFile(file_.native(), GENERIC_READ | DELETE | SYNCHRONIZE, kShareAll, 0);
  if (mover == INVALID_HANDLE_VALUE)
    return fromLastError();
  FileHandle held(mover);
  Result<FileId> id = identityOf(held.native());
  if (!id)
    return id.error();
  std::string backup = backupOf(path_, *id);
  if (Result<void> renamed = renameTo(held.native(), backup, NameTaken::Fails); !renamed) {
    if (renamed.failedWith(ErrorKind::Replaced))
      return Error(ErrorKind::BackupNameTaken, renamed.error().code());
    return renamed;
  }
  // The handle moved the held file itself; should the backup be another
  // file all the same, the name gets back what it had.
  if (!isSameFile(held.native(), backup)) {
    static_cast<void>(renameTo(held.native(), path_, NameTaken::Fails));
    return ErrorKind::Replaced;
  }
  static_cast<void>(noWriters->close());
  file_ = std::move(held);
  aside_ = std::move(backup);
  // A file that another program put at the free name at once would take
  // the copy's bytes: it stays, and the original goes beside it.
  if (entryKind(path_) != EntryKind::Missing) {
    showOriginal();
    return ErrorKind::Replaced;
  }
  return {};
}

Result<void> HeldFile::release() {
  // The copy made a new file: it takes the original's attributes and
  // security descriptor, or the original goes back.
  HANDLE landed =
      ::CreateFileW(wideName(path_).c_str(),
                    READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (landed == INVALID_HANDLE_VALUE) {
    DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED ? Error(ErrorKind::AttributesNotKept, error)
                                        : fromWin32(error);
  }
  FileHandle result(landed);
  if (isSameFile(result.native(), file_.native()))
    return ErrorKind::Replaced;
  RETURN_IF_ERROR(keepAttributes(file_.native(), result.native()));
  RETURN_IF_ERROR(result.close());
  if (aside_.empty())
    return file_.close();
  // The backup goes with the hold's handle; where the file system kept its
  // name all the same, by that name. One that cannot be removed now keeps
  // its attributes, and the next run finds and names it.
  Result<FileId> id = identityOf(file_.native());
  auto stillThere = [&] {
    Result<FileId> found = identityAt(aside_);
    return id && found && *found == *id;
  };
  Writable writable(file_.native(), aside_);
  static_cast<void>(markDeletion(file_.native(), DeletionMark::Set));
  Result<void> closed = file_.close();
  if (stillThere())
    static_cast<void>(removeFile(aside_));
  if (stillThere())
    static_cast<void>(writable.restore());
  else
    writable.forget();
  aside_.clear();
  return closed;
}

Result<void> HeldFile::putBack(FileHandle landed, std::int64_t appendedFrom) {
  kept_.clear();
  if (aside_.empty()) {
    // The original never left its name.
    if (isSameFile(file_.native(), path_))
      return {};
    Result<std::string> kept = keepAside();
    if (!kept)
      return kept.error();
    kept_ = std::move(*kept);
    return ErrorKind::Replaced;
  }
  Result<void> back = returnOver(file_.native(), path_, aside_, std::move(landed), appendedFrom);
  if (!back) {
    // The backup holds every byte of the original: it goes into plain view.
    showOriginal();
    return back;
  }
  aside_.clear();
  return {};
}

void HeldFile::showOriginal() {
  if (Result<std::string> kept = keepAside()) {
    kept_ = std::move(*kept);
  } else {
    kept_ = aside_;
    aside_.clear();
  }
}

Result<std::string> HeldFile::keepAside() {
  if (!aside_.empty()) {
    Result<std::string> kept = renameAside(file_.native(), asidePrefix(path_));
    if (kept)
      aside_.clear();
    return kept;
  }
  // The original bears its name: its bytes go into a file of their own.
  std::string directory = parentOf(path_);
  PendingFile aside;
  RETURN_IF_ERROR(aside.create(directory, hiddenPrefix(path_)));
  RETURN_IF_ERROR(seekTo(file_.native(), 0));
  if (Result<void, CopyError> copied =
          copyAll(file_.native(), aside.handle(), CopyMode{.breakable = false});
      !copied)
    return copied.error().error;
  RETURN_IF_ERROR(shareAccess(file_.native(), aside.handle()));
  RETURN_IF_ERROR(syncToDisk(aside.handle()));
  return aside.keepAs(asidePrefix(path_));
}

std::vector<LeftOriginal> recoverLeftOriginals(const std::string& directory) {
  std::vector<LeftOriginal> left;
  Result<std::vector<std::string>> names = listDirectory(directory);
  if (!names)
    return left;
  for (const std::string& name : *names) {
    std::size_t tail = kBackupMark.size() + kIdentityDigits;
    if (name.size() <= tail ||
        !endsWithIgnoringCase(name.substr(0, name.size() - kIdentityDigits), kBackupMark))
      continue;
    std::string log = name.substr(0, name.size() - tail);
    std::string backup = joinPath(directory, name);
    // Only a regular file that bears its own identity in the name is a
    // backup: a folder, or a file that a user gave such a name, is left
    // as it is.
    if (entryKind(backup) != EntryKind::Regular)
      continue;
    Result<FileId> id = identityAt(backup);
    if (!id || !endsWithIgnoringCase(name, identityText(*id)))
      continue;
    HANDLE found = ::CreateFileW(wideName(backup).c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (found == INVALID_HANDLE_VALUE) {
      left.push_back({log, backup});
      continue;
    }
    FileHandle file(found);
    Result<FileId> opened = identityOf(file.native());
    if (!opened || !(*opened == *id))
      continue;
    std::string target = joinPath(directory, log);
    Result<void> renamed = renameTo(file.native(), target, NameTaken::Fails);
    if (renamed)
      continue;
    std::string keptAt = backup;
    if (renamed.failedWith(ErrorKind::Replaced)) {
      if (Result<std::string> aside = renameAside(file.native(), asidePrefix(target)))
        keptAt = std::move(*aside);
    }
    left.push_back({log, keptAt});
  }
  return left;
}

} // namespace host
