#include "logsan/log_scan.h"

#include "common/channels.h"
#include "common/text_bytes.h"

#include <algorithm>

namespace logsan {

namespace {

// Lines scanned between two pauses of the scan, where a break request is
// looked at.
constexpr std::uint64_t kLinesPerPause = 4096;
// The bytes read at a time where a cut is looked for, and where CR LF is.
constexpr std::size_t kProbeBytes = 64 * 1024;

bool isPlain(std::string_view line) {
  return line.find_first_of("\r\n") == std::string_view::npos;
}

// The end of a scan by what the reader said.
void endBy(rt::LineReader& reader, rt::LineReader::Status status, PartScan& scan) {
  switch (status) {
  case rt::LineReader::Status::Line:
  case rt::LineReader::Status::End:
    scan.end = reader.endedAtCtrlZ() ? ScanEnd::EndMark : ScanEnd::Complete;
    return;
  case rt::LineReader::Status::TooLong:
    scan.end = ScanEnd::TooLong;
    return;
  case rt::LineReader::Status::HostFailure:
    scan.end = ScanEnd::ReadFailed;
    scan.error = reader.hostError();
    return;
  }
}

// Reads up to `bytes.size()` bytes from `offset` on into `bytes`, and
// gives how many there were.
host::Result<std::size_t> readAt(host::NativeHandle file, std::int64_t offset,
                                 std::span<char> bytes) {
  RETURN_IF_ERROR(host::seekTo(file, offset));
  return host::readFull(file, bytes);
}

// The first part start at or after `from` and before `before`, or -1.
host::Result<std::int64_t> cutFrom(host::NativeHandle file, std::int64_t from, std::int64_t before,
                                   std::string& window) {
  constexpr std::int64_t kNone = -1;
  // The window begins one byte early: a CR counts only after a byte that
  // is no LF.
  for (std::int64_t at = from - 1; at + 1 < before;) {
    host::Result<std::size_t> read = readAt(file, at, window);
    if (!read)
      return read.error();
    std::size_t got = *read;
    for (std::size_t i = 1; i < got; ++i) {
      if (window[i] != rt::kCR || window[i - 1] == rt::kLF)
        continue;
      if (i + 1 == got) // the byte after the CR is in the next window
        break;
      std::int64_t next = at + static_cast<std::int64_t>(i) + (window[i + 1] == rt::kLF ? 2 : 1);
      return next < before ? next : kNone;
    }
    if (got < window.size())
      return kNone;
    at += static_cast<std::int64_t>(got) - 2;
  }
  return kNone;
}

} // namespace

void scanPart(rt::LineReader& reader, Stamp previous, ScanSink& sink, PartScan& scan) {
  scan = PartScan();
  std::string_view text;
  rt::LineReader::Status status = reader.readLine(text, rt::kMaxLineLength);
  if (status != rt::LineReader::Status::Line) {
    endBy(reader, status, scan);
    return;
  }
  std::uint64_t line = 1;
  scan.first = Stamp(text);
  scan.firstLine.assign(text);
  bool plainLines = isPlain(text);
  bool lineFeeds = text.find(rt::kLF) != std::string_view::npos;
  if (scan.first < previous)
    sink.regression(line, previous, text);
  previous = scan.first;
  // The loop over the lines calls nothing: it stops at a regression and at
  // every so many lines, and the line is dealt with here.
  std::string_view stopped;
  Stamp stamp;
  auto take = [&](std::string_view lineText, rt::LineReader::Form form) {
    bool plain = form == rt::LineReader::Form::Plain;
    ++line;
    plainLines |= plain;
    if (!plain) [[unlikely]]
      lineFeeds |= lineText.find(rt::kLF) != std::string_view::npos;
    Stamp current(lineText);
    if (current < previous || line % kLinesPerPause == 0) [[unlikely]] {
      stopped = lineText;
      stamp = current;
      return false;
    }
    previous = current;
    return true;
  };
  for (;;) {
    status = reader.readLines(rt::kMaxLineLength, take);
    if (status != rt::LineReader::Status::Line)
      break;
    if (stamp < previous)
      sink.regression(line, previous, stopped);
    previous = stamp;
    if (line % kLinesPerPause == 0 && !sink.pause()) {
      scan.end = ScanEnd::Stopped;
      break;
    }
  }
  scan.lines = line;
  scan.last = previous;
  scan.plainLines = plainLines;
  scan.lineFeeds = lineFeeds;
  if (scan.end != ScanEnd::Stopped)
    endBy(reader, status, scan);
}

host::Result<std::vector<std::int64_t>> findCuts(host::NativeHandle file, std::int64_t size,
                                                 std::size_t parts) {
  std::vector<std::int64_t> starts;
  std::string window(kProbeBytes, '\0');
  for (std::size_t k = 1; k < parts; ++k) {
    std::int64_t from = size / static_cast<std::int64_t>(parts) * static_cast<std::int64_t>(k);
    std::int64_t before = k + 1 < parts ? from + size / static_cast<std::int64_t>(parts) : size;
    if (!starts.empty())
      from = std::max(from, starts.back() + 1);
    host::Result<std::int64_t> start =
        cutFrom(file, std::max<std::int64_t>(from, 1), before, window);
    if (!start)
      return start.error();
    if (*start > 0)
      starts.push_back(*start);
  }
  return starts;
}

bool holdsCrLf(host::NativeHandle file) {
  std::string block(kProbeBytes + 1, '\0');
  if (!host::seekTo(file, 0))
    return true;
  char last = 0;
  for (;;) {
    host::Result<std::size_t> got = host::readSome(file, {block.data() + 1, kProbeBytes});
    if (!got)
      return true;
    if (*got == 0)
      return false;
    block[0] = last;
    if (std::string_view(block.data(), *got + 1).find("\r\n") != std::string_view::npos)
      return true;
    last = block[*got];
  }
}

} // namespace logsan
