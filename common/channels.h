#pragma once

// Numbered channels: files opened in mode "I", "O", "A" or "R", read as text
// lines and written as text, buffered; and printing to the console. Every
// failure raises its run-time error number at the place of the caller.

#include "common/byte_buffer.h"
#include "common/console.h"
#include "common/host/file.h"
#include "common/line_reader.h"
#include "common/number_text.h"
#include "common/run_error.h"
#include "common/text_bytes.h"

#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <string_view>

namespace rt {

// The target of a print that is not a channel.
inline constexpr int kConsole = 0;
// The longest line: one less than the longest string of 32,767 bytes.
inline constexpr std::size_t kMaxLineLength = 32766;

void openChannel(std::string_view mode, int channel, std::string_view name,
                 Place place = Place::current());
// Opens `channel` on `file`, which the program opened itself, as a file
// that the run made: `name` names it in the table and in messages.
void openChannelOn(std::string_view mode, int channel, std::string_view name, host::FileHandle file,
                   Place place = Place::current());
// The next text line, without its line end; valid until the next operation
// on that channel.
std::string_view readLine(int channel, Place place = Place::current());
bool isAtEnd(int channel, Place place = Place::current());
// True once a line of the input channel that needed a rule of the reader
// ended in CR LF (LineReader::ruledLineEndedInCrLf).
bool ruledLineEndedInCrLf(int channel, Place place = Place::current());
namespace detail {
LineReader& inputOf(int channel, Place place);
[[noreturn]] void raiseReadError(int channel, LineReader::Status status, Place place);
ByteBuffer& outputOf(int channel, Place place);
void writeOut(int channel, Place place);
} // namespace detail

// The loop "while not isAtEnd: readLine" over an input channel: each line
// goes to `take(line)`, which returns false to stop early. Each line is a
// view that is valid until `take` returns, or, when it stopped the loop,
// until the next operation on the channel. True when `take` stopped it; a
// second call goes on with the next line. A `take` that calls no function
// keeps the loop in the processor's registers: it can stop the loop for
// the rare line that needs more.
template <typename Take>
[[nodiscard]] bool forEachLine(int channel, Take&& take, Place place = Place::current()) {
  LineReader& reader = detail::inputOf(channel, place);
  LineReader::Status status;
  try {
    status = reader.readLines(kMaxLineLength, take);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace, place);
  }
  if (status != LineReader::Status::Line && status != LineReader::Status::End)
    detail::raiseReadError(channel, status, place);
  return status == LineReader::Status::Line;
}
std::int64_t fileLength(int channel, Place place = Place::current());
// Tells an output channel that about `bytes` bytes will be written to it:
// the host sets the room aside, so that the writes find it waiting, and an
// output of many blocks is gathered in larger ones. Room that the output
// does not fill is given back when the channel is closed.
void expectOutput(int channel, std::int64_t bytes, Place place = Place::current());

void printText(int target, std::string_view text, LineEnd lineEnd, Place place = Place::current());

// printText with line end on one output channel, for a loop that writes
// many lines to it while the channel stays open: a line that fits the
// channel's block costs no call. Gives where the line now lies in the
// block, valid until the next line is printed; an empty view when it was
// longer than a block and went straight to the file.
class LineWriter {
public:
  explicit LineWriter(int channel, Place place = Place::current())
      : channel_(channel), place_(place), block_(&detail::outputOf(channel, place)) {}
  std::optional<std::string_view> printLine(std::string_view text) {
    if (const char* at = block_->appendWithin(text, kCrLf))
      return std::string_view(at, text.size());
    detail::writeOut(channel_, place_);
    if (const char* at = block_->appendWithin(text, kCrLf))
      return std::string_view(at, text.size());
    printText(channel_, text, LineEnd::Yes, place_);
    return std::nullopt;
  }

private:
  int channel_;
  Place place_;
  ByteBuffer* block_;
};
void printNumber(int target, Counter value, LineEnd lineEnd, Place place = Place::current());

// Closes the channels that are open; others are skipped.
void closeChannels(std::initializer_list<int> channels, Place place = Place::current());
void closeAllChannels(Place place = Place::current());

// The channels that are open, for the end sequence.
bool isOpen(int channel);

} // namespace rt
