// Machine facts for Windows hosts. Only Win32 code lives here.

#include "common/host/machine.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <new>

namespace host {

std::uint64_t physicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status))
    return 0;
  return status.ullTotalPhys;
}

LargeBlock::LargeBlock(std::size_t size) : data_(nullptr), size_(size) {
  if (size_ == 0)
    return;
  // Large pages need a privilege that a program rarely has: ordinary pages.
  void* at = ::VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (at == nullptr)
    throw std::bad_alloc();
  data_ = static_cast<char*>(at);
}

LargeBlock::~LargeBlock() {
  if (data_ != nullptr)
    ::VirtualFree(data_, 0, MEM_RELEASE);
}

void LargeBlock::populate(std::size_t offset, std::size_t size) {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  std::size_t page = system.dwPageSize > 0 ? system.dwPageSize : 4096;
  std::size_t end = std::min(offset + size, size_);
  offset -= offset % page;
  // One write per page; the block is new memory, whose bytes are zero.
  for (std::size_t at = offset; at < end; at += page)
    static_cast<volatile char*>(data_)[at] = 0;
}

MemoryLimits memoryLimits() {
  MemoryLimits limits;
  limits.physical = physicalMemory();
  // The user address space of a 64-bit process is no practical limit; a
  // job that the process runs in may set one, the counterpart of a
  // control group.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                  nullptr)) {
    std::uint64_t smallest = 0;
    if (job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
      smallest = job.ProcessMemoryLimit;
    if ((job.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_JOB_MEMORY) &&
        (smallest == 0 || job.JobMemoryLimit < smallest))
      smallest = job.JobMemoryLimit;
    limits.group = smallest;
  }
  return limits;
}

// Files are read, never viewed: a view here would keep the file from
// being cut short, but its pages cost the process as much as a read.
FileView::FileView(NativeHandle, std::size_t) {}

FileView::~FileView() = default;

void FileView::release(std::size_t) {}

std::size_t threadStackSize() {
  // What mingw-w64's linker reserves for each thread's stack by default.
  return std::size_t{2} << 20;
}

void shareAllocatorPool() {
  // The C run-time's heap is one for all threads already.
}

unsigned usableProcessors() {
  // A process spans the processor groups of a large machine; within one
  // group its affinity says which processors it may use.
  if (::GetActiveProcessorGroupCount() > 1) {
    DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return all > 0 ? static_cast<unsigned>(all) : 1u;
  }
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

bool isHandleOpen(NativeHandle handle) {
  DWORD flags = 0;
  return handle != kInvalidHandle && handle != nullptr && ::GetHandleInformation(handle, &flags);
}

} // namespace host
