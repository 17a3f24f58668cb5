#pragma once

// The text-line rules of the tools, over any source of bytes: CR or CR LF
// ends a line; an LF inside a line is part of it, and so is one CR right
// after a run of LFs; NUL bytes are dropped; Ctrl-Z ends the input.

#include "common/byte_scan.h"
#include "common/host/handle.h"
#include "common/host/host_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace rt {

class LineReader {
public:
  // Called before each read from the host, which may wait.
  using BeforeRead = void (*)();

  // Reads from the host handle `handle` in blocks of `blockSize` bytes.
  LineReader(host::NativeHandle handle, std::size_t blockSize, BeforeRead beforeRead = nullptr);

  enum class Status { Line, End, TooLong, HostFailure };

  // Reads the next line into `line`, a view that stays valid until the next
  // call. A line longer than `maxLength` bytes gives TooLong. Reading at the
  // end (nothing left, or a Ctrl-Z next) gives End and no line.
  [[nodiscard]] Status readLine(std::string_view& line, std::size_t maxLength) {
    if (readCommonLine(line, maxLength))
      return Status::Line;
    return readLineSlowly(line, maxLength);
  }

  // Reads every line as readLine does and hands it to `take`, until the
  // input ends (End) or `take` returns false (Line). For a loop over all
  // lines: the common line costs no call of its own. A `take` that also
  // takes a bool learns whether the line is plain: it holds no CR and no LF.
  template <typename Take> [[nodiscard]] Status readLines(std::size_t maxLength, Take&& take) {
    auto hand = [&](std::string_view line, bool plain) {
      if constexpr (std::is_invocable_v<Take&, std::string_view, bool>)
        return take(line, plain);
      else
        return take(line);
    };
    for (;;) {
      while (!exhausted_) {
        std::size_t start = pos_;
        std::size_t cr = nextControl(start);
        if (!isCommonLineEnd(start, cr, maxLength))
          break;
        pos_ = cr + 2;
        if (!hand(std::string_view(buffer_.get() + start, cr - start), true))
          return Status::Line;
      }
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

  host::HostError hostError() const { return error_; }

  // True once the input has ended at a Ctrl-Z.
  bool endedAtCtrlZ() const { return exhausted_ && pos_ < end_; }
  // Then the bytes from that Ctrl-Z to the end of the file, a block at each
  // call; false when none are left (or on a failure, which hostError()
  // tells).
  [[nodiscard]] bool nextRawBlock(std::string_view& bytes);

private:
  [[nodiscard]] Status atEndAfterBlock(bool& end);
  [[nodiscard]] bool fill();            // refills an empty buffer; false at the end or on failure
  [[nodiscard]] Status peek(int& byte); // the next byte without taking it, -1 at the end
  // The common line ends in CR LF within the buffer and holds no byte that
  // needs a rule: a view into the buffer.
  bool isCommonLineEnd(std::size_t start, std::size_t cr, std::size_t maxLength) const {
    return cr + 1 < end_ && buffer_.get()[cr] == '\r' && buffer_.get()[cr + 1] == '\n' &&
           cr - start <= maxLength;
  }
  bool readCommonLine(std::string_view& line, std::size_t maxLength) {
    if (exhausted_)
      return false;
    std::size_t cr = nextControl(pos_);
    if (!isCommonLineEnd(pos_, cr, maxLength))
      return false;
    line = std::string_view(buffer_.get() + pos_, cr - pos_);
    pos_ = cr + 2;
    return true;
  }
  [[nodiscard]] Status readLineSlowly(std::string_view& line, std::size_t maxLength);
  // The position of the first byte up to 0x1A at or after `from` that the
  // bit map of the block marks, or end_ when the buffer holds none.
  std::size_t nextMarked(std::size_t from) const {
    std::size_t word = from / kWindow;
    std::uint64_t mask = lowBits_[word] & (~std::uint64_t{0} << (from % kWindow));
    while (mask == 0) // ends at the word behind the block at the latest
      mask = lowBits_[++word];
    std::size_t at = word * kWindow + static_cast<std::size_t>(__builtin_ctzll(mask));
    return at < end_ ? at : end_;
  }
  bool isControlAt(std::size_t at) const {
    return at == end_ || isLineControl(static_cast<unsigned char>(buffer_.get()[at]));
  }
  // The position of the first CR, LF, NUL or Ctrl-Z at or after `from`, or
  // end_ when the buffer holds none.
  std::size_t nextControl(std::size_t from) {
    std::size_t at = nextMarked(from);
    return isControlAt(at) ? at : nextControlSlowly(at + 1);
  }
  std::size_t nextControlSlowly(std::size_t from);

  host::NativeHandle handle_;
  std::size_t blockSize_;
  BeforeRead beforeRead_;
  // Page-aligned: the host copies into an aligned buffer several times
  // faster. It ends on a whole word of the bit map, so that marking may read
  // its last word whole.
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  static constexpr std::size_t kAlignment = 4096;
  static constexpr std::size_t kWindow = 64; // bytes of one word of the bit map
  std::unique_ptr<char[], AlignedDelete> buffer_;
  // One bit for each byte of the block, set for the bytes up to 0x1A, and
  // one word behind the block with every bit set, where a search ends.
  std::unique_ptr<std::uint64_t[]> lowBits_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
  host::HostError error_ = host::HostError::None;
  std::string assembled_;
};

} // namespace rt
