#pragma once

// The text-line rules of the tools, over any source of bytes: CR or CR LF
// ends a line; an LF inside a line is part of it, and so is one CR right
// after a run of LFs; NUL bytes are dropped; Ctrl-Z ends the input.

#include "byte_scan.h"
#include "host/host_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace rt {

class LineReader {
public:
  // Called before each read from the host, which may wait.
  using BeforeRead = void (*)();

  // Reads from the host handle `handle` in blocks of `blockSize` bytes.
  LineReader(int handle, std::size_t blockSize, BeforeRead beforeRead = nullptr);

  enum class Status { Line, End, TooLong, HostFailure };

  // Reads the next line into `line`, a view that stays valid until the next
  // call. A line longer than `maxLength` bytes gives TooLong. Reading at the
  // end (nothing left, or a Ctrl-Z next) gives End and no line.
  Status readLine(std::string_view& line, std::size_t maxLength) {
    // The common line ends in CR LF within the buffer and holds no byte
    // that needs a rule: a view into the buffer.
    if (!exhausted_) {
      std::size_t cr = nextControl(pos_);
      if (cr + 1 < end_ && buffer_[cr] == '\r' && buffer_[cr + 1] == '\n' &&
          cr - pos_ <= maxLength) {
        line = std::string_view(buffer_.get() + pos_, cr - pos_);
        pos_ = cr + 2;
        return Status::Line;
      }
    }
    return readLineSlowly(line, maxLength);
  }
  // True when no line is left: the input is exhausted or its next byte is
  // a Ctrl-Z or missing. Status HostFailure when the peek failed.
  Status atEnd(bool& end) {
    if (!exhausted_ && pos_ < end_ && buffer_[pos_] != 0x1A) {
      end = false;
      return Status::Line;
    }
    return atEndAfterBlock(end);
  }

  host::HostError hostError() const { return error_; }

  // The bytes read from the host but not taken. Once the input ended at a
  // Ctrl-Z, they begin with that Ctrl-Z; the bytes after them are still
  // unread on the handle.
  std::string_view held() const { return {buffer_.get() + pos_, end_ - pos_}; }

private:
  Status atEndAfterBlock(bool& end);
  bool fill();            // refills an empty buffer; false at the end or on failure
  Status peek(int& byte); // the next byte without taking it, -1 at the end
  Status readLineSlowly(std::string_view& line, std::size_t maxLength);
  // The position of the first CR, LF, NUL or Ctrl-Z at or after `from`, or
  // end_ when the buffer holds none, from the bit map of the block.
  std::size_t nextControl(std::size_t from) {
    std::size_t word = from / kWindow;
    std::uint64_t mask = lowBits_[word] & (~std::uint64_t{0} << (from % kWindow));
    while (mask == 0) // ends at the word behind the block at the latest
      mask = lowBits_[++word];
    std::size_t at = word * kWindow + static_cast<std::size_t>(__builtin_ctzll(mask));
    if (at >= end_)
      return end_;
    if (isLineControl(static_cast<unsigned char>(buffer_[at])))
      return at;
    return nextControlSlowly(at + 1);
  }
  std::size_t nextControlSlowly(std::size_t from);

  int handle_;
  std::size_t blockSize_;
  BeforeRead beforeRead_;
  // Page-aligned: the host copies into an aligned buffer several times
  // faster.
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  static constexpr std::size_t kAlignment = 4096;
  static constexpr std::size_t kWindow = 64; // bytes of one word of the bit map
  std::unique_ptr<char[], AlignedDelete> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // One bit for each byte of the block, set for the bytes up to 0x1A, and
  // one word behind the block with every bit set, where a search ends.
  std::unique_ptr<std::uint64_t[]> lowBits_;
  bool exhausted_ = false;
  host::HostError error_ = host::HostError::None;
  std::string assembled_;
};

} // namespace rt
