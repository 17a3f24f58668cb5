#pragma once

// The text-line rules of the tools, over any source of bytes: CR or CR LF
// ends a line; an LF inside a line is part of it, and so is one CR right
// after a run of LFs; NUL bytes are dropped; Ctrl-Z ends the input.

#include "common/byte_scan.h"
#include "common/host/handle.h"
#include "common/host/result.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace rt {

class LineReader {
public:
  // Called before each read from the host, which may wait.
  using BeforeRead = void (*)();

  // With Yes, a thread of the reader's own reads the next blocks while the
  // lines of one are taken: for a regular file, whose reads do not wait for
  // anyone. The handle is then the reader's until it is destroyed.
  enum class ReadAhead { No, Yes };

  // No limit on the bytes taken from the handle: the input is all of it.
  static constexpr std::uint64_t kWholeInput = std::numeric_limits<std::uint64_t>::max();

  // Reads from the host handle `handle` in blocks of `blockSize` bytes,
  // less than 4 GiB.
  LineReader(host::NativeHandle handle, std::size_t blockSize, BeforeRead beforeRead = nullptr,
             ReadAhead readAhead = ReadAhead::No);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  enum class Status { Line, End, TooLong, HostFailure };

  // Reads the next line into `line`, a view that stays valid until the next
  // call. A line longer than `maxLength` bytes gives TooLong. Reading at the
  // end (nothing left, or a Ctrl-Z next) gives End and no line.
  [[nodiscard]] Status readLine(std::string_view& line, std::size_t maxLength) {
    std::size_t cr = listed_[next_];
    if (!isCrLf(buffer_.get() + cr) || cr - pos_ > maxLength)
      return readLineSlowly(line, maxLength);
    line = std::string_view(buffer_.get() + pos_, cr - pos_);
    pos_ = cr + 2;
    next_ += 2;
    return Status::Line;
  }

  // Reads every line as readLine does and hands it to `take`, until the
  // input ends (End) or `take` returns false (Line). For a loop over all
  // lines: the common line costs no call of its own. A `take` that also
  // takes a bool learns whether the line is plain: it holds no CR and no LF.
  // `take` must not use this reader.
  template <typename Take> [[nodiscard]] Status readLines(std::size_t maxLength, Take&& take) {
    auto hand = [&](std::string_view line, bool plain) {
      if constexpr (std::is_invocable_v<Take&, std::string_view, bool>)
        return take(line, plain);
      else
        return take(line);
    };
    for (;;) {
      if (!takeCommonLines(maxLength, hand))
        return Status::Line;
      std::string_view line;
      if (Status status = readLineSlowly(line, maxLength); status != Status::Line)
        return status;
      if (!hand(line, line.find_first_of("\r\n") == std::string_view::npos))
        return Status::Line;
    }
  }
  // True when no line is left: the input is exhausted or its next byte is
  // a Ctrl-Z or missing. Status HostFailure when the peek failed.
  [[nodiscard]] Status atEnd(bool& end) {
    if (!exhausted_ && pos_ < end_ && buffer_.get()[pos_] != 0x1A) {
      end = false;
      return Status::Line;
    }
    return atEndAfterBlock(end);
  }

  // The failure of the host's read that stopped the reader, if one did.
  const std::optional<host::Error>& hostError() const { return error_; }

  // Reads from now on a new input, as a new reader would: the bytes of
  // `handle` from its position, at most `limit` of them, so that a part of
  // a file reads as an input of its own. The memory of the reader is kept:
  // for a thread that reads many inputs in turn, whose blocks then cost no
  // new pages. Only for a reader without read-ahead.
  void restart(host::NativeHandle handle, std::uint64_t limit = kWholeInput);
  // True once a line that needed a rule of its own (one that holds an LF or
  // a NUL, or reaches the end of a block) ended in CR LF. A common line,
  // which always ends so, is not counted: its caller knows it by its bytes.
  bool ruledLineEndedInCrLf() const { return ruledCrLf_; }

  // True once the input has ended at a Ctrl-Z.
  bool endedAtCtrlZ() const { return exhausted_ && pos_ < end_; }
  // Then the bytes from that Ctrl-Z to the end of the file, a block at each
  // call; false when none are left (or on a failure, which hostError()
  // tells).
  [[nodiscard]] bool nextRawBlock(std::string_view& bytes);

private:
  // Hands `hand` the common lines from the position on: each ends in CR LF
  // within the block and holds no byte that needs a rule, and is a view into
  // the block. The walk keeps its place in registers and stores the position
  // before each line is handed over. False when `hand` asked to stop.
  template <typename Hand> bool takeCommonLines(std::size_t maxLength, Hand& hand) {
    const char* const block = buffer_.get();
    for (;;) {
      const std::uint32_t* next = listed_.get() + next_;
      std::size_t pos = pos_;
      for (;;) {
        std::size_t cr = *next;
        if (!isCrLf(block + cr) || cr - pos > maxLength)
          break;
        std::string_view line(block + pos, cr - pos);
        pos = cr + 2;
        next += 2; // past the CR and its LF
        pos_ = pos;
        if (!hand(line, true)) {
          next_ = static_cast<std::size_t>(next - listed_.get());
          return false;
        }
      }
      next_ = static_cast<std::size_t>(next - listed_.get());
      if (!isListEnd(*next))
        return true;
      static_cast<void>(nextControlAt(pos));
    }
  }

  [[nodiscard]] Status atEndAfterBlock(bool& end);
  [[nodiscard]] bool fill();            // refills an empty buffer; false at the end or on failure
  [[nodiscard]] Status peek(int& byte); // the next byte without taking it, -1 at the end
  // A line by the rules, from the position on; then next_ is the entry of
  // the first stop after it.
  [[nodiscard]] Status readLineSlowly(std::string_view& line, std::size_t maxLength);
  // The line by the byte of its first stop: a CR with a byte after it in
  // the block, a CR at the end of the block, an LF, a NUL or a Ctrl-Z; or
  // none in the block.
  [[nodiscard]] Status readRuledLine(std::string_view& line, std::size_t maxLength);
  [[nodiscard]] Status lineEndingAtCr(std::string_view& line, std::size_t maxLength,
                                      std::size_t at);
  [[nodiscard]] Status lineEndingAtCtrlZ(std::string_view& line, std::size_t maxLength,
                                         std::size_t at);
  [[nodiscard]] Status lineEndingAtBlockEnd(std::string_view& line, std::size_t maxLength,
                                            std::size_t at);
  [[nodiscard]] Status lineWithLineFeed(std::string_view& line, std::size_t maxLength,
                                        std::size_t at);
  [[nodiscard]] Status lineWithNul(std::string_view& line, std::size_t maxLength, std::size_t at);
  [[nodiscard]] Status lineIntoNextBlock(std::string_view& line, std::size_t maxLength);
  // The rest of a line whose start is in assembled_, from the position on.
  [[nodiscard]] Status assembleLine(std::string_view& line, std::size_t maxLength);
  // Takes the LF at the position into assembled_, with the LFs after it and
  // one CR after them, as often as an LF follows that CR.
  [[nodiscard]] Status takeLineFeeds();
  // After the CR that ended `line`: an LF belongs to the line end, a Ctrl-Z
  // ends the input.
  [[nodiscard]] Status afterLineEnd(std::string_view& line);

  // The list of the block's stops: the positions of its CR, LF, NUL and
  // Ctrl-Z bytes from a part of it, then twice the end of the block.
  // listed_[next_] is the first at or after the position.
  void listFrom(std::size_t from);
  // True for the entry behind the list when a part of the block is left.
  bool isListEnd(std::size_t entry) const { return entry == end_ && listedTo_ < end_; }
  // The position of the first stop at or after `from` (at least the
  // position), or end_; next_ becomes its entry.
  std::size_t nextControlAt(std::size_t from);

  host::NativeHandle handle_;
  std::uint64_t remaining_ = kWholeInput; // the bytes of the input not yet read
  std::size_t blockSize_;
  BeforeRead beforeRead_;
  // Page-aligned: the host copies into an aligned buffer several times
  // faster. Behind the block lie two NUL bytes, so that the two bytes at a
  // listed position can be read.
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  static constexpr std::size_t kAlignment = 4096;
  using Block = std::unique_ptr<char[], AlignedDelete>;
  static Block newBlock(std::size_t blockSize);
  class Ahead;
  std::unique_ptr<Ahead> ahead_;
  // The bytes of a part of the list: small enough that the list and the
  // bytes stay in the processor's nearest cache while they are walked.
  static constexpr std::size_t kListedBytes = 64 * kScanWindow;
  Block buffer_;
  std::unique_ptr<std::uint32_t[]> listed_;
  std::size_t next_ = 0;
  std::size_t listedTo_ = 0; // where the listed part ends
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
  bool ruledCrLf_ = false;
  std::optional<host::Error> error_;
  std::string assembled_;
};

} // namespace rt
