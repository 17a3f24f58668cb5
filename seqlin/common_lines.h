#pragma once

// The common lines of a text in memory: lines that end in CR LF and hold
// none of the bytes that the line rules treat apart (CR, LF, NUL, Ctrl-Z;
// see common/line_reader.h). After lines of that kind, the line reader
// gives each such line as it is, so that the text can be taken in place
// up to its first other line, and the reader takes over from there.

#include "common/host/byte_marks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace seqlin {

namespace detail {

// The bytes whose stops are listed at once: the list and the bytes stay in
// the processor's nearest cache while the lines are taken.
constexpr std::size_t kListedBytes = std::size_t{16} << 10;

} // namespace detail

// Hands each common line at the beginning of `text` to `take`, without its
// CR LF, and returns the bytes they take with their line ends: where the
// first other line begins, or a line without its end.
template <class Take> std::size_t takeCommonLines(std::string_view text, Take&& take) {
  const char* const begin = text.data();
  const std::size_t size = text.size();
  auto stops =
      std::make_unique_for_overwrite<std::uint32_t[]>(detail::kListedBytes + host::kListSlack);
  std::size_t line = 0;
  for (std::size_t part = 0; part < size; part += detail::kListedBytes) {
    std::size_t partSize = std::min(detail::kListedBytes, size - part);
    std::size_t count = host::listLineStops(begin + part, 0, partSize, stops.get());
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t at = part + stops[i];
      if (at < line)
        continue; // the LF of a line end taken in the part before
      if (begin[at] != '\r' || at + 1 == size || begin[at + 1] != '\n')
        return line;
      take(std::string_view(begin + line, at - line));
      line = at + 2;
      ++i; // its LF, when it lies in this part
    }
  }
  return line;
}

} // namespace seqlin
