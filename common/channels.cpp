#include "common/channels.h"

#include "common/console.h"
#include "common/dos_condition.h"
#include "common/file_name.h"
#include "common/handle_writer.h"
#include "common/host/file.h"
#include "common/host/path.h"
#include "common/host_error_text.h"
#include "common/letter_case.h"
#include "common/line_reader.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

namespace rt {

namespace {

// Output blocks of 256 KiB: large enough that the system calls cost little
// next to the copying, small enough to stay in the cache.
constexpr std::size_t kBlockSize = 256 * 1024;
// Input is read ahead on a thread of the reader's own in blocks of 1 MiB:
// each hand-over between the threads costs about as much as a system call.
constexpr std::size_t kInputBlockSize = 1024 * 1024;
// An output that is expected to fill many blocks is written in blocks of
// 1 MiB.
constexpr std::size_t kLargeBlockSize = 1024 * 1024;
constexpr std::int64_t kManyBlocks = 16 * static_cast<std::int64_t>(kLargeBlockSize);
constexpr int kLastChannel = 255;

enum class Mode : char { Input = 'I', Output = 'O', Append = 'A', Random = 'R' };

struct Channel {
  Mode mode;
  host::FileHandle file;
  std::string name; // as the program named it
  std::string pathKey;
  std::unique_ptr<LineReader> reader; // input channels
  HandleWriter output;                // output and append channels
  bool reserved = false;              // room set aside past what is written
};

std::array<std::unique_ptr<Channel>, kLastChannel + 1> table;

void flushConsoleBeforeRead() {
  console().flushIfDue();
}

bool writesText(Mode mode) {
  return mode == Mode::Output || mode == Mode::Append;
}

// Open failures by host condition and mode, as the open table gives them.
int openErrorNumber(host::Error error, Mode mode) {
  using host::ErrorKind;
  switch (error.kind()) {
  case ErrorKind::NotFound:
    return kFileNotFound;
  case ErrorKind::PathNotFound:
    return kPathNotFound;
  case ErrorKind::AccessDenied:
    return kPathFileAccessError;
  case ErrorKind::ReadOnlyFs:
  case ErrorKind::Busy:
  case ErrorKind::HeldOpen:
    return kPermissionDenied;
  case ErrorKind::NoHandles:
    return kTooManyFiles;
  case ErrorKind::DiskFull:
    return kDiskFull;
  case ErrorKind::IoError:
    return kDeviceIoError;
  case ErrorKind::NameTooLong:
    return kBadFileName;
  case ErrorKind::NoMemory:
    return kOutOfMemory;
  default:
    break;
  }
  switch (mode) {
  case Mode::Input:
    return kFileNotFound;
  case Mode::Output:
    return kTooManyFiles;
  default:
    return kPathFileAccessError;
  }
}

// Read and write failures.
int transferErrorNumber(host::Error error) {
  using host::ErrorKind;
  switch (error.kind()) {
  case ErrorKind::DiskFull:
    return kDiskFull;
  case ErrorKind::Busy:
  case ErrorKind::HeldOpen:
  case ErrorKind::ReadOnlyFs:
    return kPermissionDenied;
  case ErrorKind::IoError:
    return kDeviceIoError;
  case ErrorKind::NoMemory:
    return kOutOfMemory;
  default:
    return kPathFileAccessError;
  }
}

// The detail of a host failure on the file `name`, the name as the
// programs write names.
ErrorDetail detailOf(std::string_view name, host::Error error) {
  return {host::nameInTextCodePage(name), hostErrorText(error)};
}

// A failed read of an input channel, which its reader tells.
[[noreturn]] void raiseReadFailure(const Channel& ch, Place place) {
  host::Error error = ch.reader->hostError().value_or(host::ErrorKind::IoError);
  raiseError(transferErrorNumber(error), place, detailOf(ch.name, error));
}

Channel& openChannelOf(int channel, Place place) {
  if (channel < 1 || channel > kLastChannel || !table[static_cast<std::size_t>(channel)])
    raiseError(kBadFileNameOrNumber, place);
  return *table[static_cast<std::size_t>(channel)];
}

// Gives back the room set aside for an output channel past the end of its
// file.
host::Result<void> releaseReserve(Channel& ch) {
  if (!ch.reserved)
    return {};
  ch.reserved = false;
  host::Result<std::int64_t> length = host::lengthOf(ch.file.native());
  if (!length)
    return length.error();
  return host::truncateAt(ch.file.native(), *length);
}

// A failed write of an output channel frees it; what reached the disk
// before stays.
[[noreturn]] void raiseWriteError(int channel, Channel& ch, host::Error error, Place place) {
  // The write failure is the one to report.
  static_cast<void>(releaseReserve(ch));
  ErrorDetail detail = detailOf(ch.name, error);
  table[static_cast<std::size_t>(channel)].reset();
  raiseError(transferErrorNumber(error), place, std::move(detail));
}

// Writes out what an output channel holds.
void writePending(int channel, Channel& ch, Place place) {
  if (host::Result<void> written = ch.output.flush(); !written)
    raiseWriteError(channel, ch, written.error(), place);
}

// Places an appending channel where appending starts: at the first Ctrl-Z
// among the last 128 bytes, or at the end.
host::Result<void> placeForAppending(host::NativeHandle handle) {
  host::Result<std::int64_t> length = host::lengthOf(handle);
  if (!length)
    return length.error();
  std::int64_t position = *length;
  std::int64_t from = *length > 128 ? *length - 128 : 0;
  RETURN_IF_ERROR(host::seekTo(handle, from));
  char tail[128];
  auto want = static_cast<std::size_t>(*length - from);
  std::size_t have = 0;
  while (have < want) {
    host::Result<std::size_t> got = host::readSome(handle, {tail + have, want - have});
    if (!got)
      return got.error();
    if (*got == 0)
      break;
    have += *got;
  }
  for (std::size_t i = 0; i < have; ++i) {
    if (tail[i] == kCtrlZ) {
      position = from + static_cast<std::int64_t>(i);
      break;
    }
  }
  return host::seekTo(handle, position);
}

// Refused by permissions or a read-only file system: a random channel
// then settles for less access.
bool isRefused(const host::Result<host::FileHandle>& opened) {
  return opened.failedWith(host::ErrorKind::AccessDenied) ||
         opened.failedWith(host::ErrorKind::ReadOnlyFs);
}

host::Result<host::FileHandle> openForMode(const std::string& path, Mode mode) {
  using host::Access;
  using host::ErrorKind;
  Access access = mode == Mode::Input    ? Access::Read
                  : mode == Mode::Output ? Access::Write
                                         : Access::ReadWrite;
  host::Result<host::FileHandle> opened = host::openExisting(path, access);
  if (opened.failedWith(ErrorKind::NotFound) && mode != Mode::Input) {
    // A missing file is created, closed, and opened like an existing one.
    if (host::Result<void> created = host::createEmpty(path); !created)
      return dosCondition(HostOperation::CreateFile, created.error());
    opened = host::openExisting(path, access);
  }
  if (mode == Mode::Random && isRefused(opened)) {
    // A random channel settles for write-only, then read-only access. A
    // symbolic link to nothing stays refused: it is no file to create.
    host::Error refused = opened.error();
    opened = host::openExisting(path, Access::Write);
    if (isRefused(opened))
      opened = host::openExisting(path, Access::Read);
    if (opened.failedWith(ErrorKind::NotFound))
      return refused;
  }
  return opened;
}

} // namespace

namespace {

// The checks of an open in the order of the rules: the mode, the name, the
// channel number, and a second channel that writes the same file. `path`
// is the name as the host spells it.
std::unique_ptr<Channel> checkedChannel(std::string_view modeText, int channel,
                                        std::string_view name, std::string& path, Place place) {
  if (modeText.empty())
    raiseError(kBadFileMode, place);
  char letter = upperLetter(modeText[0]);
  if (letter != 'I' && letter != 'O' && letter != 'A' && letter != 'R')
    raiseError(kBadFileMode, place);
  auto mode = static_cast<Mode>(letter);
  if (name.empty())
    raiseError(kBadFileNameOrNumber, place);
  if (!isValidFileName(name))
    raiseError(kBadFileName, place, {std::string(name), "unzul\x84ssiger Dateiname"});
  if (channel < 1 || channel > kLastChannel)
    raiseError(kBadFileNameOrNumber, place);
  if (table[static_cast<std::size_t>(channel)])
    raiseError(kFileAlreadyOpen, place);

  path = hostFileName(name);
  std::string key = fullPathKey(path);
  if (writesText(mode)) {
    for (const auto& other : table)
      if (other && other->pathKey == key)
        raiseError(kFileAlreadyOpen, place);
  }
  auto ch = std::make_unique<Channel>();
  ch->mode = mode;
  ch->name = std::string(name);
  ch->pathKey = std::move(key);
  return ch;
}

// A channel whose file is open: emptied or placed for appending as its
// mode says, and entered in the table.
void enterChannel(int channel, std::unique_ptr<Channel> ch, Place place) {
  host::Result<void> placed;
  if (ch->mode == Mode::Output)
    placed = host::emptyForOutput(ch->file.native());
  else if (ch->mode == Mode::Append)
    placed = placeForAppending(ch->file.native());
  if (!placed)
    raiseError(transferErrorNumber(placed.error()), place, detailOf(ch->name, placed.error()));

  if (ch->mode == Mode::Input)
    ch->reader = std::make_unique<LineReader>(ch->file.native(), kInputBlockSize,
                                              &flushConsoleBeforeRead, LineReader::ReadAhead::Yes);
  else if (writesText(ch->mode))
    ch->output = HandleWriter(ch->file.native(), kBlockSize);
  table[static_cast<std::size_t>(channel)] = std::move(ch);
}

} // namespace

void openChannel(std::string_view modeText, int channel, std::string_view name, Place place) {
  std::string path;
  std::unique_ptr<Channel> ch = checkedChannel(modeText, channel, name, path, place);
  host::Result<host::FileHandle> opened = openForMode(path, ch->mode);
  if (!opened)
    raiseError(openErrorNumber(opened.error(), ch->mode), place, detailOf(name, opened.error()));
  ch->file = std::move(*opened);
  enterChannel(channel, std::move(ch), place);
}

void openChannelOn(std::string_view modeText, int channel, std::string_view name,
                   host::FileHandle file, Place place) {
  std::string path;
  std::unique_ptr<Channel> ch = checkedChannel(modeText, channel, name, path, place);
  ch->file = std::move(file);
  enterChannel(channel, std::move(ch), place);
}

std::string_view readLine(int channel, Place place) {
  Channel& ch = openChannelOf(channel, place);
  if (ch.mode != Mode::Input)
    raiseError(kInputPastEnd, place);
  std::string_view line;
  LineReader::Status status;
  try {
    status = ch.reader->readLine(line, kMaxLineLength);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace, place);
  }
  if (status == LineReader::Status::Line)
    return line;
  if (status == LineReader::Status::End)
    raiseError(kInputPastEnd, place);
  detail::raiseReadError(channel, status, place);
}

bool isAtEnd(int channel, Place place) {
  Channel& ch = openChannelOf(channel, place);
  if (ch.mode != Mode::Input)
    raiseError(kBadFileMode, place);
  host::Result<bool> end = ch.reader->atEnd();
  if (!end)
    raiseReadFailure(ch, place);
  return *end;
}

bool ruledLineEndedInCrLf(int channel, Place place) {
  return detail::inputOf(channel, place).ruledLineEndedInCrLf();
}

LineReader& detail::inputOf(int channel, Place place) {
  Channel& ch = openChannelOf(channel, place);
  if (ch.mode != Mode::Input)
    raiseError(kBadFileMode, place);
  return *ch.reader;
}

ByteBuffer& detail::outputOf(int channel, Place place) {
  Channel& ch = openChannelOf(channel, place);
  if (!writesText(ch.mode))
    raiseError(kBadFileMode, place);
  return ch.output.block();
}

void detail::writeOut(int channel, Place place) {
  Channel& ch = openChannelOf(channel, place);
  writePending(channel, ch, place);
}

void detail::raiseReadError(int channel, LineReader::Status status, Place place) {
  Channel& ch = openChannelOf(channel, place);
  // A file whose lines end in LF alone reads as one long line.
  if (status == LineReader::Status::TooLong)
    raiseError(kIllegalFunctionCall, place,
               {ch.name, "Zeile l\x84nger als 32.766 Bytes (Zeilenenden LF statt CR LF?)"});
  raiseReadFailure(ch, place);
}

void expectOutput(int channel, std::int64_t bytes, Place place) {
  Channel& ch = openChannelOf(channel, place);
  if (!writesText(ch.mode))
    raiseError(kBadFileMode, place);
  if (bytes <= 0)
    return;
  host::reserveSpace(ch.file.native(), bytes);
  ch.reserved = true;
  if (bytes >= kManyBlocks) {
    writePending(channel, ch, place);
    ch.output.enlarge(kLargeBlockSize);
  }
}

std::int64_t fileLength(int channel, Place place) {
  Channel& ch = openChannelOf(channel, place);
  if (writesText(ch.mode))
    writePending(channel, ch, place);
  host::Result<std::int64_t> length = host::lengthOf(ch.file.native());
  if (!length)
    raiseError(transferErrorNumber(length.error()), place, detailOf(ch.name, length.error()));
  return *length;
}

void printText(int target, std::string_view text, LineEnd lineEnd, Place place) {
  if (target == kConsole) {
    console().print(text, lineEnd);
    return;
  }
  Channel& ch = openChannelOf(target, place);
  if (!writesText(ch.mode))
    raiseError(kBadFileMode, place);
  if (host::Result<void> written = ch.output.write(
          text, lineEnd == LineEnd::Yes ? std::string_view("\r\n") : std::string_view());
      !written)
    raiseWriteError(target, ch, written.error(), place);
}

void printNumber(int target, Counter value, LineEnd lineEnd, Place place) {
  printText(target, printForm(value), lineEnd, place);
}

namespace {

void closeOne(int channel, Place place) {
  auto& slot = table[static_cast<std::size_t>(channel)];
  if (!slot)
    return;
  if (writesText(slot->mode))
    writePending(channel, *slot, place);
  slot->reader.reset(); // its reads end before the file is closed
  host::Result<void> released = releaseReserve(*slot);
  host::Result<void> closed = slot->file.close();
  std::string name = std::move(slot->name);
  slot.reset();
  // The first failure is the one to report.
  host::Result<void> failed = released ? closed : released;
  if (!failed)
    raiseError(transferErrorNumber(failed.error()), place, detailOf(name, failed.error()));
}

} // namespace

void closeChannels(std::initializer_list<int> channels, Place place) {
  for (int channel : channels)
    if (channel >= 1 && channel <= kLastChannel)
      closeOne(channel, place);
}

void closeAllChannels(Place place) {
  for (int channel = 1; channel <= kLastChannel; ++channel)
    closeOne(channel, place);
}

bool isOpen(int channel) {
  return channel >= 1 && channel <= kLastChannel && table[static_cast<std::size_t>(channel)];
}

} // namespace rt
