#pragma once

// The text-line rules of the tools, over any source of bytes: CR or CR LF
// ends a line; an LF inside a line is part of it, and so is one CR right
// after a run of LFs; NUL bytes are dropped; Ctrl-Z ends the input.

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
  Status readLine(std::string_view& line, std::size_t maxLength);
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

  int handle_;
  std::size_t blockSize_;
  BeforeRead beforeRead_;
  // Page-aligned: the host copies into an aligned buffer several times
  // faster.
  struct AlignedDelete {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kAlignment}); }
  };
  static constexpr std::size_t kAlignment = 4096;
  std::unique_ptr<char[], AlignedDelete> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
  host::HostError error_ = host::HostError::None;
  std::string assembled_;
};

} // namespace rt
