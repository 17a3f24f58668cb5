// Machine facts for POSIX hosts. Only generic POSIX code lives here, and
// the processor set of Linux where the host has it.

#include "common/host/machine.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace host {

std::uint64_t physicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0)
    return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

LargeBlock::LargeBlock(std::size_t size) : data_(nullptr), size_(size) {
  if (size_ == 0)
    return;
  void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED)
    throw std::bad_alloc();
  data_ = static_cast<char*>(at);
#if defined(MADV_HUGEPAGE)
  // Only a hint: without large pages the block works the same.
  static_cast<void>(::madvise(at, size_, MADV_HUGEPAGE));
#endif
}

LargeBlock::~LargeBlock() {
  if (data_ != nullptr)
    ::munmap(data_, size_);
}

void LargeBlock::populate(std::size_t offset, std::size_t size) {
  long pageSize = ::sysconf(_SC_PAGESIZE);
  std::size_t page = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096;
  std::size_t end = std::min(offset + size, size_);
  offset -= offset % page;
  if (offset >= end)
    return;
#if defined(MADV_POPULATE_WRITE)
  if (::madvise(data_ + offset, end - offset, MADV_POPULATE_WRITE) == 0)
    return;
#endif
  // Hosts without the request get one write per page; the block is new
  // memory, whose bytes are zero.
  for (std::size_t at = offset; at < end; at += page)
    static_cast<volatile char*>(data_)[at] = 0;
}

unsigned usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0)
      return static_cast<unsigned>(count);
  }
#endif
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

bool isHandleOpen(NativeHandle handle) {
  return ::fcntl(handle, F_GETFD) != -1 || errno != EBADF;
}

} // namespace host
