// The line reader against the line rules read a byte at a time: any bytes,
// read in blocks of any size, with or without a limit on the line length,
// line by line or through readLines stopped every few lines, read ahead on
// a thread of the reader's own or not, give the same lines, the same ends,
// and after a Ctrl-Z the rest of the file. The host's list of the stops, at
// every vector width the processor has, lists the CR, LF, NUL and Ctrl-Z
// bytes.

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_text.h"

#include "common/host/byte_marks.h"
#include "common/line_reader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Status = rt::LineReader::Status;

bool isPlain(std::string_view line) {
  return line.find_first_of("\r\n") == std::string_view::npos;
}

// Takes every line until the end or a line over the limit, through readLine;
// bit i % 8 of `pattern` asks atEnd before line i.
Status readEachLine(rt::LineReader& reader, fuzz::ReferenceReader& reference, std::size_t maxLength,
                    unsigned pattern) {
  for (unsigned i = 0;; ++i) {
    if (pattern >> (i % 8) & 1) {
      bool end = false;
      FUZZ_CHECK(reader.atEnd(end) == Status::Line);
      FUZZ_CHECK(end == reference.atEnd());
    }
    std::string_view line;
    Status status = reader.readLine(line, maxLength);
    if (reference.atEnd()) {
      FUZZ_CHECK(status == Status::End);
      return status;
    }
    std::string expected = reference.readLine();
    if (expected.size() > maxLength) {
      FUZZ_CHECK(status == Status::TooLong);
      return status;
    }
    FUZZ_CHECK(status == Status::Line);
    FUZZ_CHECK(line == expected);
  }
}

// The same through readLines, whose `take` stops after every `stopEvery`
// lines; the next call goes on from there.
Status readAllLines(rt::LineReader& reader, fuzz::ReferenceReader& reference, std::size_t maxLength,
                    unsigned stopEvery) {
  unsigned taken = 0;
  for (;;) {
    Status status = reader.readLines(maxLength, [&](std::string_view line, bool plain) {
      FUZZ_CHECK(!reference.atEnd());
      FUZZ_CHECK(line == reference.readLine());
      FUZZ_CHECK(line.size() <= maxLength);
      FUZZ_CHECK(plain == isPlain(line));
      return ++taken % stopEvery != 0;
    });
    if (status == Status::Line)
      continue;
    if (reference.atEnd()) {
      FUZZ_CHECK(status == Status::End);
      return status;
    }
    FUZZ_CHECK(status == Status::TooLong);
    FUZZ_CHECK(reference.readLine().size() > maxLength);
    return status;
  }
}

// The stops of `bytes` from window `firstWindow` on, at every width.
void checkListedStops(std::string_view bytes, std::size_t firstWindow) {
  std::size_t from = std::min(firstWindow * host::kMarkWindow, bytes.size()) / host::kMarkWindow *
                     host::kMarkWindow;
  std::vector<std::uint32_t> stops;
  for (std::size_t i = from; i < bytes.size(); ++i)
    if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\0' || bytes[i] == '\x1a')
      stops.push_back(static_cast<std::uint32_t>(i));
  std::vector<std::uint32_t> listed(bytes.size() - from + host::kListSlack);
  for (auto width : {host::MarkWidth::Plain, host::MarkWidth::Sse2, host::MarkWidth::Avx2,
                     host::MarkWidth::Avx512, host::MarkWidth::Widest}) {
    std::optional<std::size_t> count =
        host::listLineStopsAt(width, bytes.data(), from, bytes.size(), listed.data());
    if (!count)
      continue;
    FUZZ_CHECK(*count == stops.size());
    FUZZ_CHECK(std::equal(stops.begin(), stops.end(), listed.begin()));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  FuzzedDataProvider provider(data, size);
  std::size_t blockSize = provider.ConsumeIntegralInRange<std::size_t>(1, 160);
  if (provider.ConsumeBool())
    blockSize *= 64; // blocks of many words of the reader's bit map
  std::size_t maxLength = provider.ConsumeBool()
                              ? std::numeric_limits<std::size_t>::max()
                              : provider.ConsumeIntegralInRange<std::size_t>(0, 80);
  bool lineByLine = provider.ConsumeBool();
  auto readAhead =
      provider.ConsumeBool() ? rt::LineReader::ReadAhead::Yes : rt::LineReader::ReadAhead::No;
  auto pattern = provider.ConsumeIntegral<std::uint8_t>();
  std::string bytes = provider.ConsumeRemainingBytesAsString();

  checkListedStops(bytes, pattern);
  file.assign(bytes);
  rt::LineReader reader(file.native(), blockSize, nullptr, readAhead);
  fuzz::ReferenceReader reference(bytes);
  Status status = lineByLine ? readEachLine(reader, reference, maxLength, pattern)
                             : readAllLines(reader, reference, maxLength, pattern % 8 + 1u);
  if (status != Status::End)
    return 0;

  std::string_view line;
  FUZZ_CHECK(reader.readLine(line, maxLength) == Status::End);
  FUZZ_CHECK(reader.endedAtCtrlZ() == reference.endMark().has_value());
  if (reader.endedAtCtrlZ()) {
    std::string rest;
    for (std::string_view block; reader.nextRawBlock(block);)
      rest += block;
    FUZZ_CHECK(!reader.hostError());
    FUZZ_CHECK(rest == bytes.substr(*reference.endMark()));
  }
  return 0;
}
