#pragma once

// The scan of a log for time stamps that go backwards: the lines of a part
// of the log file, as the line reader reads them, and what they hold. It
// shows nothing: each regression goes to a sink as it is found, and the
// rest of what the scan finds is handed back at its end, so that the scan
// can run on any thread and its showing on the console's.

#include "logsan/stamp.h"

#include "common/host/file.h"
#include "common/line_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace logsan {

// How the scan of a part ended.
enum class ScanEnd {
  Complete,   // at the end of the part
  EndMark,    // at a Ctrl-Z, where the input of the log ends
  TooLong,    // at a line longer than a line may be
  ReadFailed, // at a read that the host refused
  Stopped,    // the sink asked to stop
};

// What the scan of a part found besides its regressions. The fields of the
// first line are set as soon as it is read, before any regression reaches
// the sink.
struct PartScan {
  std::uint64_t lines = 0;
  Stamp first; // the stamps of the first and the last line
  Stamp last;
  std::string firstLine;   // the text of the first line
  bool plainLines = false; // a line held neither CR nor LF
  bool lineFeeds = false;  // a line held an LF
  ScanEnd end = ScanEnd::Complete;
  std::optional<host::Error> error; // why a read failed
};

// Where a scan hands what it finds while it runs.
class ScanSink {
public:
  // A regression at line `line` of the part (its first line is 1), whose
  // text is `text`, after a line with the stamp `previous`.
  virtual void regression(std::uint64_t line, const Stamp& previous, std::string_view text) = 0;
  // Every so many lines: false stops the scan.
  virtual bool pause() = 0;

protected:
  ~ScanSink() = default;
};

// Scans the input of `reader` into `scan`. `previous` is the stamp of the
// line before its first line: the empty stamp at the start of a file.
void scanPart(rt::LineReader& reader, Stamp previous, ScanSink& sink, PartScan& scan);

// The starts of the parts after the first into which a file of `size`
// bytes, open as `file`, is cut for `parts` scans at once, in order; fewer
// when a part would hold no line start that can be found without reading
// the part before. A part starts after a CR that follows a byte other than
// LF (with the LF after it, if there is one): such a CR ends a line, what
// comes before it. The position of `file` is left anywhere.
host::Result<std::vector<std::int64_t>> findCuts(host::NativeHandle file, std::int64_t size,
                                                 std::size_t parts);

// True when the file `file` holds the bytes CR LF anywhere, from its start
// on: a file whose lines all hold an LF ends its lines in LF alone only
// when it holds none. A read that fails counts as true: nothing to tell.
bool holdsCrLf(host::NativeHandle file);

} // namespace logsan
