#pragma once

// The places of the bytes of a block of text that end or break a line,
// found at the widest vector width that the processor has.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace host {

// The bytes are looked at in windows of 64.
inline constexpr std::size_t kMarkWindow = 64;
// A list may be written this many entries past its last one.
inline constexpr std::size_t kListSlack = kMarkWindow;

// The widths that listLineStops can use; Widest is the one that it does
// use.
enum class MarkWidth { Plain, Sse2, Avx2, Avx512, Widest };

// Lists the positions of the CR, LF, NUL and Ctrl-Z bytes among the bytes
// from `from` (a multiple of 64) to `to` of `block`, in order, into
// positions[0], positions[1], ..., and gives how many it listed. It reads
// no byte outside them, and may write up to kListSlack entries past the
// last one. Positions count from `block`, which is smaller than 4 GiB.
std::size_t listLineStops(const char* block, std::size_t from, std::size_t to,
                          std::uint32_t* positions);

// listLineStops at the given width; nothing, with nothing listed, when the
// processor lacks it. For tests that compare the widths.
std::optional<std::size_t> listLineStopsAt(MarkWidth width, const char* block, std::size_t from,
                                           std::size_t to, std::uint32_t* positions);

} // namespace host
