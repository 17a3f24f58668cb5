#pragma once

// What a repair reads of the files it passes on. The sorter reads the lines
// of a log by the tools' line rules and writes each with CR LF; a line that
// itself holds a CR LF (after an LF) then reads back as more than one line.
// So lines are compared as their pieces between CR LF: the pieces of the
// log's lines are the pieces of any correct sort of them, in another order.

#include "logsan/fingerprint.h"

#include "common/host/file.h"

#include <cstdint>

namespace logsan {

// The pieces of a file's lines: their number and the sum of their hashes,
// equal for the same pieces in any order.
struct Pieces {
  std::uint64_t count = 0;
  std::uint64_t fingerprint = 0;
  bool operator==(const Pieces&) const = default;
};

enum class CensusResult {
  Taken,
  Unreadable,       // the file cannot be opened or read
  DataAfterEndMark, // bytes other than Ctrl-Z follow the first Ctrl-Z
  Changed,          // the file changed while it was read
};

struct LogCensus {
  Pieces pieces;
  host::FileStamp stamp; // when it was opened
};

// Notes the stamp of the log held open on `held` for its census; false
// when the host cannot tell it.
[[nodiscard]] bool beginCensus(host::NativeHandle held, LogCensus& census);

// How a census reads: between two steps of a repair, where console output
// goes out and breaks are honoured between blocks; or beside a command on a
// thread of its own, or while a step is judged, when it neither prints nor
// ends the program.
enum class Reading { BetweenSteps, BesideCommand };

// Reads the log file held open on `held` for the census that beginCensus
// began; Changed when it is no longer as it was then.
[[nodiscard]] CensusResult takeLogCensus(host::NativeHandle held, LogCensus& census,
                                         Reading reading);

// Reads the held log again from its start: true when it still gives the
// pieces of its census. Nothing rests on its time stamps, which a writer
// may set back.
[[nodiscard]] bool stillHolds(host::NativeHandle held, const LogCensus& census);

struct SortedCensus {
  Pieces pieces;
  // True unless two neighbouring lines without LF stand in falling order;
  // a line with an LF may be more than one line of the sort.
  bool ordered = true;
  // The file that a correct filter makes of these lines: each line that
  // differs from the line before it, with CR LF.
  Digest filtered;
  // The lines of the sorted file, and those among them that the filter
  // drops as repeats of the line before.
  std::uint64_t lines = 0;
  std::uint64_t repeats = 0;
};

// The census of the sorter's output, open on `file`; false when it cannot
// be read.
[[nodiscard]] bool takeSortedCensus(host::NativeHandle file, SortedCensus& census, Reading reading);

// The first bytes of a file: the digest of those read, and whether more
// bytes follow them.
struct Beginning {
  Digest digest;
  bool longer = false;
};
// The beginning of the file on `handle` from its current position: its
// first `length` bytes, or all of them where it has fewer.
host::Result<Beginning> digestOf(host::NativeHandle handle, std::int64_t length, Reading reading);

// How a file stands to another, byte by byte from both their starts: the
// other's first bytes (Shorter, the empty file included), the same bytes
// (Same), the other's bytes and more after them (Longer), or other bytes.
enum class Overlap { Shorter, Same, Longer, Differs, Unreadable };
// Compares the files on `file` and `model` from their starts; `modelLength`
// is the model's length when the file is Longer.
[[nodiscard]] Overlap overlapOf(host::NativeHandle file, host::NativeHandle model,
                                std::int64_t& modelLength);

} // namespace logsan
