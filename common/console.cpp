#include "common/console.h"

#include "common/code_page.h"
#include "common/host/file.h"
#include "common/host/terminal.h"
#include "common/text_bytes.h"
#include "common/tool_frame.h"

#include <algorithm>

namespace rt {

namespace {
constexpr unsigned char kBEL = 0x07;
constexpr unsigned char kTAB = 0x09;
constexpr unsigned char kVT = 0x0B;
constexpr unsigned char kFF = 0x0C;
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

void Console::start(ConsoleSettings settings) {
  host::NativeHandle out = host::standardOutput();
  redirected_ = !host::isTerminal(out);
  width_ = 80;
  column_ = 0;
  quiet_ = settings.verbosity == Verbosity::Quiet;
  data_ = settings.standardOutput == StandardOutputUse::Data;
  localeForm_ = nullptr;
  if (!redirected_) {
    if (int columns = host::terminalColumns(out); columns > 0)
      width_ = columns;
    utf8_ = host::screenIsUtf8();
  } else if (settings.form == RedirectedForm::Locale) {
    localeForm_ = &LocaleForm::user();
  }
  gathersMarks_ = redirected_ && !quiet_;
  buffer_.reserve(kFlushAt + 256);
}

void Console::startRedirectedForTest(int width, std::string* sink, ConsoleSettings settings,
                                     const LocaleForm* form) {
  redirected_ = true;
  width_ = width;
  column_ = 0;
  quiet_ = settings.verbosity == Verbosity::Quiet;
  localeForm_ = settings.form == RedirectedForm::Locale ? form : nullptr;
  gathersMarks_ = !quiet_;
  buffer_.clear();
  testSink_ = sink;
}

void Console::startScreenForTest(int width, bool utf8, std::string* sink) {
  redirected_ = false;
  quiet_ = false;
  gathersMarks_ = false;
  localeForm_ = nullptr;
  utf8_ = utf8;
  width_ = width;
  column_ = 0;
  buffer_.clear();
  testSink_ = sink;
}

void Console::print(std::string_view item, LineEnd lineEnd) {
  if (!quiet_)
    put(item, lineEnd);
}

void Console::put(std::string_view item, LineEnd lineEnd) {
  auto length = static_cast<long long>(item.size());
  if (column_ > 0 && length > width_ - column_)
    emitLineEnd();
  if (redirected_ && std::none_of(item.begin(), item.end(),
                                  [](char c) { return static_cast<unsigned char>(c) <= kCR; })) {
    // No byte with a rule of its own: the item goes out as it is.
    buffer_.append(item);
    column_ += static_cast<int>(item.size());
  } else {
    for (char c : item)
      emit(static_cast<unsigned char>(c));
  }
  if (lineEnd == LineEnd::Yes)
    emitLineEnd();
  if (buffer_.size() >= kFlushAt)
    flush();
  else if (++sinceClock_ >= kItemsPerClock)
    flushIfDue();
}

void Console::notice(std::string_view line) {
  if (data_) {
    reportToolLine(line);
    return;
  }
  put(line, LineEnd::Yes);
}

void Console::quietNotice(std::string_view line) {
  if (quiet_)
    notice(line);
}

CommandOutput Console::commandOutput() const {
  if (quiet_ || data_)
    return CommandOutput::Discarded;
  return localeForm_ ? CommandOutput::Converted : CommandOutput::Inherited;
}

void Console::emitLineEnd() {
  if (redirected_)
    emitRedirected(kCR);
  else
    screenLineEnd();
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
    buffer_.append("\r\n");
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
  buffer_.append(static_cast<char>(byte));
}

// A line end on the screen. After a filled row the cursor waits at its end,
// so the line end leaves no empty row.
void Console::screenLineEnd() {
  buffer_.append("\r\n");
  column_ = 0;
}

// Outside a UTF-8 locale the code-page bytes go to the terminal as they
// are, except those that a terminal would take as control bytes: they show
// as a placeholder, so that they keep the column and never act on the
// terminal. NUL shows as a blank, as on the text screen.
char Console::rawGlyph(unsigned char byte) {
  if (byte == kNUL)
    return ' ';
  if (byte < 0x20 || byte == 0x7F)
    return '?';
  return static_cast<char>(byte);
}

void Console::screenGlyph(unsigned char byte) {
  if (column_ >= width_)
    screenLineEnd();
  if (utf8_)
    buffer_.append(codePageToUtf8(byte));
  else
    buffer_.append(rawGlyph(byte));
  ++column_;
}

void Console::emitScreen(unsigned char byte) {
  switch (byte) {
  case kBEL:
    buffer_.append('\a');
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
    buffer_.append("\x1b[H");
    column_ = 0;
    return;
  case kFF:
    buffer_.append("\x1b[2J\x1b[H");
    column_ = 0;
    return;
  case kRight:
    if (column_ + 1 >= width_) {
      // To the first column of the next row, without scrolling at the
      // bottom row.
      buffer_.append("\r\x1b[B");
      column_ = 0;
    } else {
      buffer_.append("\x1b[C");
      ++column_;
    }
    return;
  case kLeft:
    if (column_ == 0) {
      buffer_.append("\x1b[A");
      buffer_.append("\x1b[" + std::to_string(width_) + "G");
      column_ = width_ - 1;
    } else if (column_ >= width_) {
      // After a filled row the cursor waits behind its last column; one
      // left is the last column itself.
      buffer_.append("\x1b[" + std::to_string(width_) + "G");
      column_ = width_ - 1;
    } else {
      buffer_.append("\x1b[D");
      --column_;
    }
    return;
  case kUp:
    buffer_.append("\x1b[A");
    return;
  case kDown:
    buffer_.append("\x1b[B");
    return;
  default:
    screenGlyph(byte);
    return;
  }
}

void Console::send(std::string_view bytes) {
  if (data_)
    return;
  if (testSink_)
    *testSink_ += bytes;
  else if (!failure_)
    if (host::Result<void> written = host::writeConsole(bytes); !written)
      failure_ = written.error();
}

// Redirected output in the locale form is converted as it is handed over:
// the gathered bytes never end inside a line end.
void Console::sendInForm(std::string_view bytes) {
  if (!localeForm_) {
    send(bytes);
    return;
  }
  converted_.clear();
  LocaleForm::Stream stream(*localeForm_);
  stream.append(bytes, converted_);
  stream.finish(converted_);
  send(converted_);
}

void Console::passOn(std::string_view bytes) {
  send(bytes);
}

void Console::flush() {
  lastFlush_ = std::chrono::steady_clock::now();
  sinceClock_ = 0;
  if (buffer_.empty())
    return;
  sendInForm(buffer_.view());
  buffer_.clear();
}

void Console::flushIfDue() {
  sinceClock_ = 0;
  if (!buffer_.empty() && std::chrono::steady_clock::now() - lastFlush_ >= kLatency)
    flush();
}

void Console::writeDirect(std::string_view bytes) {
  flush();
  if (redirected_ || !utf8_) {
    sendInForm(bytes);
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
  send(shown);
}

void Console::afterCommand() {
  if (redirected_)
    return;
  int column = host::queryCursorColumn(200);
  column_ = column > 0 ? column - 1 : 0;
}

} // namespace rt
