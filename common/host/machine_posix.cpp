// Machine facts for POSIX hosts. Only generic POSIX code lives here, and
// what Linux adds where the host has it: the processor set and the memory
// limits of control groups.

#include "common/host/machine.h"

#include <cerrno>
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace host {

namespace {

std::size_t pageSize() {
  long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// The soft limit on `resource`, 0 when there is none.
std::uint64_t softLimit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// The memory limits of the control groups of the process, on Linux: the
// groups that /proc/self/cgroup names, in the hierarchies that
// /proc/self/mountinfo shows mounted. Version 2 keeps the limit in
// memory.max ("max" for none), version 1 in the memory controller's
// memory.limit_in_bytes (a value near 2^63 for none).
struct GroupHierarchy {
  std::string mountPoint;
  std::string root; // the part of the hierarchy that the mount shows
  std::string group;
  const char* limitFile;
};

std::vector<std::string> fieldsOf(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, separator);)
    fields.push_back(field);
  return fields;
}

bool listHolds(const std::string& list, std::string_view item) {
  for (const std::string& entry : fieldsOf(list, ','))
    if (entry == item)
      return true;
  return false;
}

std::vector<GroupHierarchy> memoryHierarchies() {
  std::vector<GroupHierarchy> found;
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    // ID, parent, device, root, mount point, options, optional fields,
    // "-", type, source, options of the file system.
    std::vector<std::string> fields = fieldsOf(line, ' ');
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || fields.end() - dash < 4)
      continue;
    const std::string& type = dash[1];
    if (type == "cgroup2")
      found.push_back({fields[4], fields[3], {}, "memory.max"});
    else if (type == "cgroup" && listHolds(dash[3], "memory"))
      found.push_back({fields[4], fields[3], {}, "memory.limit_in_bytes"});
  }
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    // hierarchy ID, controllers, group
    std::size_t first = line.find(':');
    std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
      continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    bool version2 = line.compare(0, first, "0") == 0 && controllers.empty();
    for (GroupHierarchy& hierarchy : found) {
      bool isVersion2 = std::string_view(hierarchy.limitFile) == "memory.max";
      if (version2 ? isVersion2 : !isVersion2 && listHolds(controllers, "memory"))
        hierarchy.group = line.substr(second + 1);
    }
  }
  return found;
}

// The limit in `path`, 0 for none or when it cannot be read.
std::uint64_t limitIn(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  if (!(file >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return 0;
    value = value * 10 + digit;
  }
  // Version 1 shows "no limit" as the largest count of pages it can hold.
  return value >= (std::uint64_t{1} << 62) ? 0 : value;
}

std::uint64_t groupLimit() {
  std::uint64_t smallest = 0;
  for (const GroupHierarchy& hierarchy : memoryHierarchies()) {
    if (hierarchy.group.empty() || hierarchy.group.front() != '/')
      continue;
    std::string relative = hierarchy.group;
    if (hierarchy.root != "/") {
      if (relative.compare(0, hierarchy.root.size(), hierarchy.root) != 0)
        continue;
      relative.erase(0, hierarchy.root.size());
    }
    // From the group up to the top of the mounted hierarchy.
    for (;;) {
      std::string directory = hierarchy.mountPoint + relative;
      if (std::uint64_t limit = limitIn(directory + "/" + hierarchy.limitFile);
          limit != 0 && (smallest == 0 || limit < smallest))
        smallest = limit;
      std::size_t slash = relative.find_last_of('/');
      if (slash == std::string::npos || relative.empty())
        break;
      relative.erase(slash);
    }
  }
  return smallest;
}

} // namespace

std::uint64_t physicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  if (pages <= 0)
    return 0;
  return static_cast<std::uint64_t>(pages) * pageSize();
}

MemoryLimits memoryLimits() {
  MemoryLimits limits;
  limits.physical = physicalMemory();
  limits.addressSpace = softLimit(RLIMIT_AS);
  limits.data = softLimit(RLIMIT_DATA);
  limits.group = groupLimit();
  return limits;
}

LargeBlock::LargeBlock(std::size_t size) : data_(nullptr), size_(size) {
  if (size_ == 0)
    return;
  void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED)
    throw std::bad_alloc();
  data_ = static_cast<char*>(at);
}

LargeBlock::~LargeBlock() {
  if (data_ != nullptr)
    ::munmap(data_, size_);
}

void LargeBlock::populate(std::size_t offset, std::size_t size) {
  std::size_t page = pageSize();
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

FileView::FileView(NativeHandle handle, std::size_t maxBytes) {
  struct stat st {};
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))
    return;
  off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0 || at >= st.st_size || static_cast<std::uint64_t>(st.st_size - at) > maxBytes)
    return;
  off_t lead = at % static_cast<off_t>(pageSize());
  auto size = static_cast<std::size_t>(st.st_size - at);
  std::size_t length = static_cast<std::size_t>(lead) + size;
  void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, handle, at - lead);
  if (mapped == MAP_FAILED)
    return;
  // Only a hint: the host reads ahead what is not in memory yet.
  static_cast<void>(::madvise(mapped, length, MADV_WILLNEED));
  mapping_ = static_cast<char*>(mapped);
  mappingSize_ = length;
  data_ = mapping_ + lead;
  size_ = size;
  start_ = static_cast<std::int64_t>(at);
}

FileView::~FileView() {
  if (mapping_ != nullptr)
    ::munmap(mapping_, mappingSize_);
}

void FileView::release(std::size_t size) {
  std::size_t end = static_cast<std::size_t>(data_ - mapping_) + std::min(size, size_);
  end -= end % pageSize();
  if (end <= released_)
    return;
  // Only a hint: the pages stay readable either way.
  static_cast<void>(::madvise(mapping_ + released_, end - released_, MADV_DONTNEED));
  released_ = end;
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

std::size_t threadStackSize() {
  // Where the limit on the main stack is finite, the threads library gives
  // each new thread a stack of that size; otherwise one of its own size, at
  // most this much.
  constexpr std::size_t kUnlimitedStack = std::size_t{8} << 20;
  std::uint64_t limit = softLimit(RLIMIT_STACK);
  return limit != 0 ? static_cast<std::size_t>(limit) : kUnlimitedStack;
}

void shareAllocatorPool() {
#if defined(__GLIBC__)
  // Only a setting: an allocator that refuses it works the same.
  static_cast<void>(::mallopt(M_ARENA_MAX, 1));
#endif
}

bool isHandleOpen(NativeHandle handle) {
  return ::fcntl(handle, F_GETFD) != -1 || errno != EBADF;
}

} // namespace host
