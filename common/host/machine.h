#pragma once

// What the machine gives the process: its physical memory, large blocks of
// it, the processors the process may run on, and whether a handle it
// started with is open.

#include "common/host/handle.h"

#include <cstddef>
#include <cstdint>

namespace host {

// Bytes of physical memory of the machine; 0 when the host does not say.
std::uint64_t physicalMemory();

// Memory for large data, taken from the host in whole pages and given back
// to it on destruction, so that what the process holds is what it uses.
// Where the host has large pages, the block asks for them: they save most
// page faults, and the address-translation misses of reads at random.
class LargeBlock {
public:
  // Throws std::bad_alloc when the host has no memory to give.
  explicit LargeBlock(std::size_t size);
  ~LargeBlock();
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Has the host back the pages of `size` bytes from `offset` now,
  // before their first write, so that the thread that fills them does
  // not wait for the host page by page. Threads may populate different
  // parts of a block at once.
  void populate(std::size_t offset, std::size_t size);

private:
  char* data_;
  std::size_t size_;
};

// The processors this process may run on; at least 1.
unsigned usableProcessors();

// True when `handle` names an open file of the process. A standard handle
// that the caller closed before the start is not open, and the next file
// the process opens would take its number.
bool isHandleOpen(NativeHandle handle);

} // namespace host
