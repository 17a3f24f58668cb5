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
int openErrorNumber(host::HostError error, Mode mode) {
  using host::HostError;
  switch (error) {
  case HostError::NotFound:
    return kFileNotFound;
  case HostError::PathNotFound:
    return kPathNotFound;
  case HostError::AccessDenied:
    return kPathFileAccessError;
  case HostError::ReadOnlyFs:
  case HostError::Busy:
  case HostError::HeldOpen:
    return kPermissionDenied;
  case HostError::NoHandles:
    return kTooManyFiles;
  case HostError::DiskFull:
    return kDiskFull;
  case HostError::IoError:
    return kDeviceIoError;
  case HostError::NameTooLong:
    return kBadFileName;
  case HostError::NoMemory:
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
int transferErrorNumber(host::HostError error) {
  using host::HostError;
  switch (error) {
  case HostError::DiskFull:
    return kDiskFull;
  case HostError::Busy:
  case HostError::HeldOpen:
  case HostError::ReadOnlyFs:
    return kPermissionDenied;
  case HostError::IoError:
    return kDeviceIoError;
  case HostError::NoMemory:
    return kOutOfMemory;
  default:
    return kPathFileAccessError;
  }
}

// The detail of a host failure on the file `name`, the name as the
// programs write names.
ErrorDetail detailOf(std::string_view name, host::HostError error) {
  return {host::nameInTextCodePage(name), std::string(hostErrorText(error))};
}

Channel& openChannelOf(int channel, Place place) {
  if (channel < 1 || channel > kLastChannel || !table[static_cast<std::size_t>(channel)])
    raiseError(kBadFileNameOrNumber, place);
  return *table[static_cast<std::size_t>(channel)];
}

// Gives back the room set aside for an output channel past the end of its
// file.
host::HostError releaseReserve(Channel& ch) {
  if (!ch.reserved)
    return host::HostError::None;
  ch.reserved = false;
  std::int64_t length = 0;
  if (host::HostError error = host::lengthOf(ch.file.native(), length);
      error != host::HostError::None)
    return error;
  return host::truncateAt(ch.file.native(), length);
}

// A failed write of an output channel frees it; what reached the disk
// before stays.
[[noreturn]] void raiseWriteError(int channel, Channel& ch, host::HostError error, Place place) {
  // The write failure is the one to report.
  static_cast<void>(releaseReserve(ch));
  ErrorDetail detail = detailOf(ch.name, error);
  table[static_cast<std::size_t>(channel)].reset();
  raiseError(transferErrorNumber(error), place, std::move(detail));
}

// Writes out what an output channel holds.
void writePending(int channel, Channel& ch, Place place) {
  if (host::HostError error = ch.output.flush(); error != host::HostError::None)
    raiseWriteError(channel, ch, error, place);
}

// Where appending starts: at the first Ctrl-Z among the last 128 bytes, or
// at the end.
host::HostError appendPosition(host::NativeHandle handle, std::int64_t& position) {
  std::int64_t length = 0;
  if (auto e = host::lengthOf(handle, length); e != host::HostError::None)
    return e;
  position = length;
  std::int64_t from = length > 128 ? length - 128 : 0;
  if (auto e = host::seekTo(handle, from); e != host::HostError::None)
    return e;
  char tail[128];
  auto want = static_cast<std::size_t>(length - from);
  std::size_t have = 0;
  while (have < want) {
    std::size_t got = 0;
    if (auto e = host::readSome(handle, {tail + have, want - have}, got);
        e != host::HostError::None)
      return e;
    if (got == 0)
      break;
    have += got;
  }
  for (std::size_t i = 0; i < have; ++i) {
    if (tail[i] == 0x1A) {
      position = from + static_cast<std::int64_t>(i);
      break;
    }
  }
  return host::seekTo(handle, position);
}

host::HostError openForMode(const std::string& path, Mode mode, host::FileHandle& file) {
  using host::Access;
  using host::HostError;
  Access access = mode == Mode::Input    ? Access::Read
                  : mode == Mode::Output ? Access::Write
                                         : Access::ReadWrite;
  HostError error = host::openExisting(path, access, file);
  if (error == HostError::NotFound && mode != Mode::Input) {
    // A missing file is created, closed, and opened like an existing one.
    if (HostError created = host::createEmpty(path); created != HostError::None)
      return dosCondition(HostOperation::CreateFile, created);
    error = host::openExisting(path, access, file);
  }
  if (mode == Mode::Random &&
      (error == HostError::AccessDenied || error == HostError::ReadOnlyFs)) {
    // A random channel settles for write-only, then read-only access. A
    // symbolic link to nothing stays refused: it is no file to create.
    HostError refused = error;
    error = host::openExisting(path, Access::Write, file);
    if (error == HostError::AccessDenied || error == HostError::ReadOnlyFs)
      error = host::openExisting(path, Access::Read, file);
    if (error == HostError::NotFound)
      error = refused;
  }
  return error;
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
  host::HostError error = host::HostError::None;
  if (ch->mode == Mode::Output) {
    // Only a file that holds data is emptied: a file system may take the
    // truncation of a file as the sign that it replaces an older one, and
    // write it to the disk when it is closed.
    std::int64_t length = 0;
    error = host::lengthOf(ch->file.native(), length);
    if (error == host::HostError::None && length != 0)
      error = host::truncateAt(ch->file.native(), 0);
  } else if (ch->mode == Mode::Append) {
    std::int64_t position = 0;
    error = appendPosition(ch->file.native(), position);
  }
  if (error != host::HostError::None)
    raiseError(transferErrorNumber(error), place, detailOf(ch->name, error));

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
  if (host::HostError error = openForMode(path, ch->mode, ch->file); error != host::HostError::None)
    raiseError(openErrorNumber(error, ch->mode), place, detailOf(name, error));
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
  bool end = false;
  if (ch.reader->atEnd(end) != LineReader::Status::Line)
    raiseError(transferErrorNumber(ch.reader->hostError()), place,
               detailOf(ch.name, ch.reader->hostError()));
  return end;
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
  raiseError(transferErrorNumber(ch.reader->hostError()), place,
             detailOf(ch.name, ch.reader->hostError()));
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
  std::int64_t length = 0;
  if (host::HostError error = host::lengthOf(ch.file.native(), length);
      error != host::HostError::None)
    raiseError(transferErrorNumber(error), place, detailOf(ch.name, error));
  return length;
}

void printText(int target, std::string_view text, bool lineEnd, Place place) {
  if (target == kConsole) {
    console().print(text, lineEnd);
    return;
  }
  Channel& ch = openChannelOf(target, place);
  if (!writesText(ch.mode))
    raiseError(kBadFileMode, place);
  if (host::HostError error =
          ch.output.write(text, lineEnd ? std::string_view("\r\n") : std::string_view());
      error != host::HostError::None)
    raiseWriteError(target, ch, error, place);
}

void printNumber(int target, Counter value, bool lineEnd, Place place) {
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
  host::HostError error = releaseReserve(*slot);
  if (host::HostError closed = slot->file.close(); error == host::HostError::None)
    error = closed;
  ErrorDetail detail = detailOf(slot->name, error);
  slot.reset();
  if (error != host::HostError::None)
    raiseError(transferErrorNumber(error), place, std::move(detail));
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
