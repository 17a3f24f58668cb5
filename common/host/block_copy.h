#pragma once

// The copy of a file's bytes a block at a time, as the copyAll of every
// host makes it where the system copies nothing itself: a block read, then
// written, and a look at a break request between two blocks.

#include "common/host/file.h"
#include "common/host/signals.h"

#include <cstddef>
#include <memory>
#include <span>

namespace host {

// Copies every byte from the position of `from` to its end, each block
// through `write`, which writes it to the target and gives its Result<void>.
// A copy that `mode` makes breakable stops with Interrupted between two
// blocks once a break is requested.
template <typename Write>
Result<void, CopyError> copyInBlocks(NativeHandle from, const CopyMode& mode, Write&& write) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBlock);
  for (;;) {
    if (mode.breakable && breakRequested())
      return CopyError{ErrorKind::Interrupted, CopySide::Source};
    Result<std::size_t> got = readSome(from, {buffer.get(), kBlock});
    if (!got)
      return CopyError{got.error(), CopySide::Source};
    if (*got == 0)
      return {};
    if (Result<void> written = write(std::span<const char>(buffer.get(), *got)); !written)
      return CopyError{written.error(), CopySide::Target};
  }
}

} // namespace host
