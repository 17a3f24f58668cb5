#include "console.h"

#include "code_page.h"
#include "host/file.h"
#include "host/terminal.h"

namespace rt {

namespace {
constexpr unsigned char kNUL = 0x00;
constexpr unsigned char kBEL = 0x07;
constexpr unsigned char kTAB = 0x09;
constexpr unsigned char kLF = 0x0A;
constexpr unsigned char kVT = 0x0B;
constexpr unsigned char kFF = 0x0C;
constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kRight = 0x1C;
constexpr unsigned char kLeft = 0x1D;
constexpr unsigned char kUp = 0x1E;
constexpr unsigned char kDown = 0x1F;
constexpr int kTabStop = 8;
} // namespace

Console& console() {
  static Console instance;
  return instance;
}

void Console::start() {
  int out = host::standardOutput();
  redirected_ = !host::isTerminal(out);
  width_ = 80;
  column_ = 0;
  if (!redirected_) {
    if (int columns = host::terminalColumns(out); columns > 0)
      width_ = columns;
    utf8_ = host::localeIsUtf8();
  }
  buffer_.reserve(kFlushAt + 256);
}

void Console::startRedirectedForTest(int width, std::string* sink) {
  redirected_ = true;
  width_ = width;
  column_ = 0;
  buffer_.clear();
  testSink_ = sink;
}

void Console::print(std::string_view item, bool lineEnd) {
  auto length = static_cast<long long>(item.size());
  if (column_ > 0 && length > width_ - column_) {
    if (redirected_)
      emitRedirected(kCR);
    else
      screenLineEnd();
  }
  for (char c : item)
    emit(static_cast<unsigned char>(c));
  if (lineEnd) {
    if (redirected_)
      emitRedirected(kCR);
    else
      screenLineEnd();
  }
  if (buffer_.size() >= kFlushAt)
    flush();
}

void Console::emit(unsigned char byte) {
  if (redirected_)
    emitRedirected(byte);
  else
    emitScreen(byte);
}

void Console::emitRedirected(unsigned char byte) {
  switch (byte) {
  case kNUL:
    return;
  case kCR:
  case kLF:
    buffer_ += "\r\n";
    column_ = 0;
    return;
  case kTAB:
    column_ = (column_ / kTabStop + 1) * kTabStop;
    break;
  case kVT:
  case kFF:
    column_ = 0;
    break;
  default:
    ++column_;
    break;
  }
  buffer_ += static_cast<char>(byte);
}

// A line end on the screen. After a filled row the cursor waits at its end,
// so the line end leaves no empty row.
void Console::screenLineEnd() {
  buffer_ += "\r\n";
  column_ = 0;
}

void Console::screenGlyph(unsigned char byte) {
  if (column_ >= width_)
    screenLineEnd();
  if (utf8_)
    buffer_ += codePageToUtf8(byte);
  else
    buffer_ += static_cast<char>(byte);
  ++column_;
}

void Console::emitScreen(unsigned char byte) {
  switch (byte) {
  case kBEL:
    buffer_ += '\a';
    return;
  case kTAB:
    do
      screenGlyph(' ');
    while (column_ % kTabStop != 0 && column_ < width_);
    return;
  case kCR:
  case kLF:
    screenLineEnd();
    return;
  case kVT:
    buffer_ += "\x1b[H";
    column_ = 0;
    return;
  case kFF:
    buffer_ += "\x1b[2J\x1b[H";
    column_ = 0;
    return;
  case kRight:
    if (column_ + 1 >= width_) {
      screenLineEnd();
    } else {
      buffer_ += "\x1b[C";
      ++column_;
    }
    return;
  case kLeft:
    if (column_ == 0) {
      buffer_ += "\x1b[A";
      buffer_ += "\x1b[" + std::to_string(width_) + "G";
      column_ = width_ - 1;
    } else {
      buffer_ += "\x1b[D";
      --column_;
    }
    return;
  case kUp:
    buffer_ += "\x1b[A";
    return;
  case kDown:
    buffer_ += "\x1b[B";
    return;
  default:
    screenGlyph(byte);
    return;
  }
}

void Console::flush() {
  if (buffer_.empty())
    return;
  if (testSink_)
    *testSink_ += buffer_;
  else
    host::writeConsole(buffer_);
  buffer_.clear();
}

void Console::writeDirect(std::string_view bytes) {
  flush();
  if (redirected_ || !utf8_) {
    if (testSink_)
      *testSink_ += bytes;
    else
      host::writeConsole(bytes);
    return;
  }
  std::string shown;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == kCR || byte == kLF)
      shown += c;
    else
      shown += codePageToUtf8(byte);
  }
  host::writeConsole(shown);
}

void Console::afterCommand() {
  if (redirected_)
    return;
  int column = host::queryCursorColumn(200);
  column_ = column > 0 ? column - 1 : 0;
}

} // namespace rt
