#include "common/line_reader.h"

#include "common/host/byte_marks.h"
#include "common/host/file.h"

namespace rt {

namespace {
constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr unsigned char kNUL = 0x00;
constexpr unsigned char kCtrlZ = 0x1A;
} // namespace

LineReader::LineReader(host::NativeHandle handle, std::size_t blockSize, BeforeRead beforeRead)
    : handle_(handle), blockSize_(blockSize), beforeRead_(beforeRead),
      buffer_(static_cast<char*>(::operator new[]((blockSize + kWindow - 1) / kWindow * kWindow,
                                                  std::align_val_t{kAlignment}))),
      lowBits_(std::make_unique<std::uint64_t[]>((blockSize + kWindow - 1) / kWindow + 1)) {
  lowBits_[0] = ~std::uint64_t{0};
}

// Past bytes up to 0x1A that need no rule, such as a TAB.
std::size_t LineReader::nextControlSlowly(std::size_t from) {
  for (;;) {
    std::size_t at = nextMarked(from);
    if (isControlAt(at))
      return at;
    from = at + 1;
  }
}

bool LineReader::fill() {
  pos_ = 0;
  end_ = 0;
  lowBits_[0] = ~std::uint64_t{0};
  if (exhausted_)
    return false;
  if (beforeRead_)
    beforeRead_();
  std::size_t got = 0;
  error_ = host::readSome(handle_, {buffer_.get(), blockSize_}, got);
  end_ = got;
  std::size_t words = (got + kWindow - 1) / kWindow;
  host::markBytesUpTo(kHighestLineControl, buffer_.get(), words, lowBits_.get());
  lowBits_[words] = ~std::uint64_t{0};
  return error_ == host::HostError::None && got > 0;
}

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
  return true;
}

LineReader::Status LineReader::peek(int& byte) {
  if (pos_ == end_ && !fill()) {
    if (error_ != host::HostError::None)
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
  if (next < 0 || next == kCtrlZ)
    exhausted_ = true;
  end = exhausted_;
  return Status::Line;
}

LineReader::Status LineReader::readLineSlowly(std::string_view& line, std::size_t maxLength) {
  bool end = false;
  if (Status s = atEnd(end); s != Status::Line)
    return s;
  if (end)
    return Status::End;

  // The common line: it ends in CR LF, or in a CR followed by another
  // line, within the buffer, and holds no byte that needs a rule.
  {
    const char* start = buffer_.get() + pos_;
    const char* stop = buffer_.get() + end_;
    const char* hit = buffer_.get() + nextControl(pos_);
    if (hit + 1 < stop && static_cast<unsigned char>(*hit) == kCR) {
      auto length = static_cast<std::size_t>(hit - start);
      if (length > maxLength)
        return Status::TooLong;
      auto next = static_cast<unsigned char>(hit[1]);
      pos_ = static_cast<std::size_t>(hit - buffer_.get()) + (next == kLF ? 2 : 1);
      if (next == kCtrlZ)
        exhausted_ = true;
      line = std::string_view(start, length);
      return Status::Line;
    }
  }

  // A line that lies whole in the buffer and needs no byte dropped is
  // returned as a view into the buffer; any other line is assembled.
  bool assembling = false;
  assembled_.clear();
  auto append = [&](const char* from, const char* to) -> bool {
    assembled_.append(from, to);
    assembling = true;
    return assembled_.size() <= maxLength;
  };

  for (;;) {
    if (pos_ == end_ && !fill()) {
      if (error_ != host::HostError::None)
        return Status::HostFailure;
      exhausted_ = true; // the end of the file ends the line
      line = assembled_;
      return Status::Line;
    }
    const char* start = buffer_.get() + pos_;
    const char* stop = buffer_.get() + end_;
    const char* hit = buffer_.get() + nextControl(pos_);
    if (hit == stop) {
      pos_ = end_;
      if (!append(start, stop))
        return Status::TooLong;
      continue;
    }
    pos_ = static_cast<std::size_t>(hit - buffer_.get()) + 1;
    switch (static_cast<unsigned char>(*hit)) {
    case kCR: {
      if (assembling) {
        if (!append(start, hit))
          return Status::TooLong;
        line = assembled_;
      } else {
        line = std::string_view(start, static_cast<std::size_t>(hit - start));
        if (line.size() > maxLength)
          return Status::TooLong;
      }
      // An LF after the CR belongs to the line end; a Ctrl-Z ends the input.
      if (pos_ == end_) {
        if (!assembling) {
          assembled_.assign(line);
          line = assembled_;
        }
        if (!fill()) {
          if (error_ != host::HostError::None)
            return Status::HostFailure;
          return Status::Line;
        }
      }
      auto next = static_cast<unsigned char>(buffer_.get()[pos_]);
      if (next == kLF)
        ++pos_;
      else if (next == kCtrlZ)
        exhausted_ = true;
      return Status::Line;
    }
    case kLF: {
      if (!append(start, hit + 1))
        return Status::TooLong;
      // A run of LFs, then one CR, stays in the line.
      for (;;) {
        int next = 0;
        if (Status s = peek(next); s == Status::HostFailure)
          return s;
        if (next == kLF) {
          ++pos_;
          assembled_.push_back('\n');
        } else {
          if (next == kCR) {
            ++pos_;
            assembled_.push_back('\r');
          }
          break;
        }
      }
      if (assembled_.size() > maxLength)
        return Status::TooLong;
      break;
    }
    case kNUL:
      if (!append(start, hit))
        return Status::TooLong;
      break;
    default: // Ctrl-Z: the line and the input end here
      if (!append(start, hit))
        return Status::TooLong;
      pos_ = static_cast<std::size_t>(hit - buffer_.get());
      exhausted_ = true;
      line = assembled_;
      return Status::Line;
    }
  }
}

} // namespace rt
