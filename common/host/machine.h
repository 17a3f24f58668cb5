#pragma once

// What the machine gives the process: its physical memory and the limits
// set on what the process may take of it, large blocks of memory, views of
// files in memory, the processors the process may run on, and whether a
// handle it started with is open.

#include "common/host/handle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

// Bytes of physical memory of the machine; 0 when the host does not say.
std::uint64_t physicalMemory();

// The bounds on the memory of this process, in bytes; 0 where there is none
// or the host does not say.
struct MemoryLimits {
  std::uint64_t physical = 0;     // the machine's physical memory
  std::uint64_t addressSpace = 0; // the address space of the process
  std::uint64_t data = 0;         // its data and the memory it maps for data
  // The control group that the process runs in: the smallest limit on the
  // way from its group to the top of the hierarchy.
  std::uint64_t group = 0;
};
MemoryLimits memoryLimits();

// Memory for large data, taken from the host in whole pages and given back
// to it on destruction, so that what the process holds is what it uses.
// The block takes the host's usual pages. Large pages were measured: on a
// virtual machine that gives freed memory back to its host, their first
// touch took up to five times as long, and often longer than the page
// faults that they save.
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

// The bytes of an open regular file, read-only in memory without being
// copied: the host reads each page from the file when it is first looked at
// and may drop it again when memory runs short. A file that shrinks while
// its bytes are viewed ends the process with a signal when a byte beyond its
// new end is looked at.
class FileView {
public:
  // Views the bytes from the handle's current position to the end of the
  // file as it is now, when there are at most `maxBytes` of them. The view
  // is empty when there are more, or none, or the handle is no regular
  // file, or the host cannot view it.
  FileView(NativeHandle handle, std::size_t maxBytes);
  ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  std::string_view bytes() const { return {data_, size_}; }
  // The position in the file of the first byte of the view.
  std::int64_t start() const { return start_; }
  // Gives the memory of the first `size` bytes of the view back to the host;
  // a later look at them reads them from the file again.
  void release(std::size_t size);

private:
  char* mapping_ = nullptr; // begins on a page, at or before the view
  std::size_t mappingSize_ = 0;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::int64_t start_ = 0;
  std::size_t released_ = 0; // bytes of the mapping given back
};

// The processors this process may run on; at least 1.
unsigned usableProcessors();

// The address space that the stack of each new thread takes.
std::size_t threadStackSize();
// Has every thread allocate from the one pool of the C library's
// allocator. An allocator that gives each thread a pool of its own has each
// pool hold a large part of the address space (64 MiB under glibc), more
// than a limit on the address space spares for threads.
void shareAllocatorPool();

// True when `handle` names an open file of the process. A standard handle
// that the caller closed before the start is not open, and the next file
// the process opens would take its number.
bool isHandleOpen(NativeHandle handle);

} // namespace host
