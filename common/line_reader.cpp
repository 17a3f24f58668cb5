/*
 * Splits a byte stream into lines that end in CR, with or without an LF after it, and ends the
 * input at a Ctrl-Z. fill loads a block, directly or from the read-ahead thread, listFrom lists
 * the offsets of the bytes that need a decision, and nextControlAt walks that list. readRuledLine
 * chooses a path by the first such byte: a line that lies whole in a block can be a view into
 * buffer_, while one that crosses blocks or holds LFs or NULs is built in assembled_. Either view
 * lasts only until the next read.
 */
#include "common/line_reader.h"

#include "common/host/byte_marks.h"
#include "common/host/file.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace rt {

namespace {
constexpr char kCR = 0x0D;
constexpr char kLF = 0x0A;
constexpr char kNUL = 0x00;
constexpr char kCtrlZ = 0x1A;
} // namespace

// The blocks read ahead: a ring of them that the thread fills in turn and
// the reader takes in turn, each exchanged for the block it had.
class LineReader::Ahead {
public:
  Ahead(host::NativeHandle handle, std::size_t blockSize) : handle_(handle), blockSize_(blockSize) {
    for (Slot& slot : slots_)
      slot.bytes = newBlock(blockSize);
    // Started last, once every slot has its block, because the thread reads into them at once.
    thread_ = std::thread([this] { readAll(); });
  }
  // The thread looks at stop_ only while it waits for a free slot, so the join also waits until a
  // read already under way returns.
  ~Ahead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // Exchanges `block` for the next block read, and gives its size or what
  // the host said; after the end or a failure, every take gives that
  // again.
  host::Result<std::size_t> take(Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The thread has returned after an empty or failed read, so a wait for another full slot would
    // never end.
    if (ended_) {
      if (endError_)
        return *endError_;
      return std::size_t{0};
    }
    Slot& slot = slots_[taken_];
    changed_.wait(lock, [&] { return slot.full; });
    // The caller's old block joins the ring and will be overwritten: it must be of the same size,
    // and no view into it may be used afterwards.
    std::swap(block, slot.bytes);
    host::Result<std::size_t> got = slot.got;
    slot.full = false;
    taken_ = (taken_ + 1) % kSlots;
    if (!got || *got == 0) {
      ended_ = true;
      if (!got)
        endError_ = got.error();
    }
    lock.unlock();
    changed_.notify_all();
    return got;
  }

private:
  // The mutex guards the slots' state, not the read: a slot that is not full belongs to this
  // thread and a full one to take, so the read runs unlocked. With all three slots full the thread
  // waits.
  void readAll() {
    for (std::size_t next = 0;; next = (next + 1) % kSlots) {
      Slot& slot = slots_[next];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !slot.full; });
        if (stop_)
          return;
      }
      host::Result<std::size_t> got = host::readSome(handle_, {slot.bytes.get(), blockSize_});
      bool last = !got || *got == 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.got = got;
        slot.full = true;
      }
      changed_.notify_all();
      if (last)
        return;
    }
  }

  struct Slot {
    Block bytes;
    host::Result<std::size_t> got = std::size_t{0};
    bool full = false;
  };
  static constexpr std::size_t kSlots = 3;

  host::NativeHandle handle_;
  std::size_t blockSize_;
  std::array<Slot, kSlots> slots_;
  std::size_t taken_ = 0;
  bool ended_ = false;
  std::optional<host::Error> endError_;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

// The two extra bytes hold the NULs that fill puts behind the data, even behind a full block.
// Memory from the aligned operator new[] must go back through the matching aligned delete.
LineReader::Block LineReader::newBlock(std::size_t blockSize) {
  return Block(static_cast<char*>(::operator new[](blockSize + 2, std::align_val_t{kAlignment})));
}

LineReader::LineReader(host::NativeHandle handle, std::size_t blockSize, BeforeRead beforeRead,
                       ReadAhead readAhead)
    : handle_(handle), blockSize_(blockSize), beforeRead_(beforeRead), buffer_(newBlock(blockSize)),
      listed_(
          std::make_unique_for_overwrite<std::uint32_t[]>(kListedBytes + host::kListSlack + 2)) {
  buffer_[0] = buffer_[1] = kNUL;
  // Closes an empty list, so that nextControlAt finds an end before the first block is read.
  listFrom(0);
  if (readAhead == ReadAhead::Yes) {
    try {
      ahead_ = std::make_unique<Ahead>(handle, blockSize);
    } catch (const std::system_error&) {
      // Without a thread of its own the reader reads each block when it
      // needs it.
    }
  }
}

LineReader::~LineReader() = default;

void LineReader::restart(host::NativeHandle handle, std::uint64_t limit) {
  handle_ = handle;
  remaining_ = limit;
  pos_ = 0;
  end_ = 0;
  exhausted_ = false;
  error_.reset();
  assembled_.clear();
  buffer_[0] = buffer_[1] = kNUL;
  listFrom(0);
}

// Replaces the block, which voids every view into the old one. False means the end or a failure,
// and callers tell them apart by error_. An exhausted input is not read again, which keeps what
// follows a Ctrl-Z out of the lines.
bool LineReader::fill() {
  pos_ = 0;
  end_ = 0;
  buffer_[0] = buffer_[1] = kNUL;
  listFrom(0);
  if (exhausted_)
    return false;
  if (beforeRead_)
    beforeRead_();
  host::Result<std::size_t> read = std::size_t{0};
  if (ahead_) {
    read = ahead_->take(buffer_);
  } else if (remaining_ != 0) {
    // With blocks of 4096 bytes and a limit of 5000, the first read asks for 4096 and, if that
    // came in full, the second for 904. At 0 nothing is read, which counts as the end.
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, remaining_));
    read = host::readSome(handle_, {buffer_.get(), want});
    if (read)
      remaining_ -= *read;
  }
  if (!read)
    error_ = read.error();
  std::size_t got = read ? *read : 0;
  end_ = got;
  buffer_[got] = buffer_[got + 1] = kNUL;
  listFrom(0);
  return !error_ && got > 0;
}

// Starts at the window boundary at or below `from`, so the list may hold earlier stops, which
// nextControlAt skips: with windows of 64 bytes, 100 would start at 64. listedTo_ tells how far
// the list reaches; the closing entries are end_, which lies above every real stop.
void LineReader::listFrom(std::size_t from) {
  std::size_t start = from / kScanWindow * kScanWindow;
  std::size_t to = end_ - start > kListedBytes ? start + kListedBytes : end_;
  std::size_t count = start < to ? host::listLineStops(buffer_.get(), start, to, listed_.get()) : 0;
  listed_[count] = listed_[count + 1] = static_cast<std::uint32_t>(end_);
  next_ = 0;
  listedTo_ = start < to ? to : end_;
}

std::size_t LineReader::nextControlAt(std::size_t from) {
  if (from >= listedTo_ && listedTo_ < end_)
    listFrom(from);
  for (;;) {
    // Stops at the closing entry at the latest, since `from` is at most end_. next_ only moves
    // forward, so within a block `from` must not go back.
    while (listed_[next_] < from)
      ++next_;
    if (!isListEnd(listed_[next_]))
      return listed_[next_];
    listFrom(listedTo_);
  }
}

// Gives the rest of the current block first, then whole blocks, Ctrl-Z included. exhausted_ is
// lifted only around fill, which would refuse otherwise. False may also mean a failure, held in
// error_.
bool LineReader::nextRawBlock(std::string_view& bytes) {
  if (pos_ == end_) {
    exhausted_ = false; // the rest is wanted as it is
    bool more = fill();
    exhausted_ = true;
    if (!more)
      return false;
  }
  bytes = std::string_view(buffer_.get() + pos_, end_ - pos_);
  pos_ = end_;
  static_cast<void>(nextControlAt(pos_));
  return true;
}

// Shows the next byte without taking it. The cast makes byte 0xFF 255, distinct from the -1 of the
// end.
LineReader::Status LineReader::peek(int& byte) {
  if (pos_ == end_ && !fill()) {
    if (error_)
      return Status::HostFailure;
    byte = -1;
    return Status::End;
  }
  byte = static_cast<unsigned char>(buffer_.get()[pos_]);
  return Status::Line;
}

LineReader::Status LineReader::atEndAfterBlock(bool& end) {
  if (exhausted_) {
    end = true;
    return Status::Line;
  }
  int next = 0;
  if (peek(next) == Status::HostFailure)
    return Status::HostFailure;
  // A Ctrl-Z where a line would start ends the input without an empty line.
  if (next < 0 || next == kCtrlZ)
    exhausted_ = true;
  end = exhausted_;
  return Status::Line;
}

LineReader::Status LineReader::readLineSlowly(std::string_view& line, std::size_t maxLength) {
  Status status = readRuledLine(line, maxLength);
  // next_ may still point at stops inside the line just taken; this moves it to the first one at
  // or after pos_.
  static_cast<void>(nextControlAt(pos_));
  return status;
}

LineReader::Status LineReader::readRuledLine(std::string_view& line, std::size_t maxLength) {
  bool end = false;
  if (Status s = atEnd(end); s != Status::Line)
    return s;
  if (end)
    return Status::End;
  std::size_t at = nextControlAt(pos_);
  if (at == end_)
    return lineIntoNextBlock(line, maxLength);
  switch (buffer_.get()[at]) {
  case kCR:
    return at + 1 < end_ ? lineEndingAtCr(line, maxLength, at)
                         : lineEndingAtBlockEnd(line, maxLength, at);
  case kLF:
    return lineWithLineFeed(line, maxLength, at);
  case kNUL:
    return lineWithNul(line, maxLength, at);
  default:
    return lineEndingAtCtrlZ(line, maxLength, at);
  }
}

// A CR with a byte after it in the block: a line that is a view into the
// block.
LineReader::Status LineReader::lineEndingAtCr(std::string_view& line, std::size_t maxLength,
                                              std::size_t at) {
  if (at - pos_ > maxLength)
    return Status::TooLong;
  // For "AB\r\nCD" with pos_ 0, `at` is 2 and the line is "AB"; afterLineEnd then moves pos_ from
  // 3 to 4. pos_ is still below end_ there, so no fill voids the view.
  line = std::string_view(buffer_.get() + pos_, at - pos_);
  pos_ = at + 1;
  return afterLineEnd(line);
}

// A Ctrl-Z ends the line and the input.
LineReader::Status LineReader::lineEndingAtCtrlZ(std::string_view& line, std::size_t maxLength,
                                                 std::size_t at) {
  if (at - pos_ > maxLength)
    return Status::TooLong;
  line = std::string_view(buffer_.get() + pos_, at - pos_);
  // pos_ stays on the Ctrl-Z, so nextRawBlock can still give it and the bytes behind it.
  pos_ = at;
  exhausted_ = true;
  return Status::Line;
}

// The last byte of the block is a CR: the line is kept while the next block
// tells whether an LF belongs to its end.
LineReader::Status LineReader::lineEndingAtBlockEnd(std::string_view& line, std::size_t maxLength,
                                                    std::size_t at) {
  if (at - pos_ > maxLength)
    return Status::TooLong;
  assembled_.assign(buffer_.get() + pos_, at - pos_);
  line = assembled_;
  pos_ = at + 1;
  return afterLineEnd(line);
}

LineReader::Status LineReader::lineWithLineFeed(std::string_view& line, std::size_t maxLength,
                                                std::size_t at) {
  // Copied before takeLineFeeds, which may load the next block over these bytes.
  assembled_.assign(buffer_.get() + pos_, at - pos_);
  pos_ = at;
  if (Status s = takeLineFeeds(); s != Status::Line)
    return s;
  if (assembled_.size() > maxLength)
    return Status::TooLong;
  return assembleLine(line, maxLength);
}

LineReader::Status LineReader::lineWithNul(std::string_view& line, std::size_t maxLength,
                                           std::size_t at) {
  assembled_.assign(buffer_.get() + pos_, at - pos_);
  if (assembled_.size() > maxLength)
    return Status::TooLong;
  // Steps over the NUL without copying it: "A\0B" becomes "AB", and the NUL does not count towards
  // maxLength.
  pos_ = at + 1;
  return assembleLine(line, maxLength);
}

LineReader::Status LineReader::lineIntoNextBlock(std::string_view& line, std::size_t maxLength) {
  assembled_.assign(buffer_.get() + pos_, end_ - pos_);
  if (assembled_.size() > maxLength)
    return Status::TooLong;
  pos_ = end_;
  return assembleLine(line, maxLength);
}

// Extends assembled_ stop by stop until a CR, a Ctrl-Z or the end of the file. When no stop is
// left, `at` is end_ and the next round loads a block.
LineReader::Status LineReader::assembleLine(std::string_view& line, std::size_t maxLength) {
  for (;;) {
    if (pos_ == end_ && !fill()) {
      if (error_)
        return Status::HostFailure;
      exhausted_ = true; // the end of the file ends the line
      line = assembled_;
      return Status::Line;
    }
    std::size_t at = nextControlAt(pos_);
    assembled_.append(buffer_.get() + pos_, at - pos_);
    if (assembled_.size() > maxLength)
      return Status::TooLong;
    pos_ = at;
    if (at == end_)
      continue;
    switch (buffer_.get()[at]) {
    case kCR:
      ++pos_;
      line = assembled_;
      return afterLineEnd(line);
    case kLF:
      if (Status s = takeLineFeeds(); s != Status::Line)
        return s;
      if (assembled_.size() > maxLength)
        return Status::TooLong;
      break;
    case kNUL:
      ++pos_;
      break;
    default: // Ctrl-Z: the line and the input end here
      exhausted_ = true;
      line = assembled_;
      return Status::Line;
    }
  }
}

// Takes LFs, and a CR directly after an LF, as text of the line. In "A\n\r\r\n" the first CR is
// kept, while the second stops the run and ends the line, which is "A\n\r". The end of the input
// is left for assembleLine to notice.
LineReader::Status LineReader::takeLineFeeds() {
  bool afterLineFeed = false;
  for (;;) {
    int next = 0;
    if (Status s = peek(next); s == Status::HostFailure)
      return s;
    if (next == kLF) {
      ++pos_;
      assembled_.push_back(kLF);
      afterLineFeed = true;
      continue;
    }
    if (next == kCR && afterLineFeed) {
      ++pos_;
      assembled_.push_back(kCR);
      afterLineFeed = false;
      continue;
    }
    return Status::Line;
  }
}

// Takes an LF that belongs to the CR just passed; any other byte stays for the next call.
LineReader::Status LineReader::afterLineEnd(std::string_view& line) {
  if (pos_ == end_) {
    // The coming fill replaces the block, so a view into it has to be copied first.
    if (line.data() != assembled_.data()) {
      assembled_.assign(line);
      line = assembled_;
    }
    if (!fill()) {
      if (error_)
        return Status::HostFailure;
      exhausted_ = true;
      return Status::Line;
    }
  }
  char next = buffer_.get()[pos_];
  if (next == kLF) {
    ++pos_;
    ruledCrLf_ = true;
  } else if (next == kCtrlZ) {
    exhausted_ = true;
  }
  return Status::Line;
}

} // namespace rt
