#include "logsan/repair_room.h"

#include "common/file_name.h"
#include "common/host/attributes.h"
#include "common/host/file.h"
#include "common/host/machine.h"
#include "common/host/path.h"
#include "common/number_text.h"
#include "common/sort_budget.h"
#include "common/work_files.h"

#include <string_view>

namespace logsan {

namespace {

// The work files beside the log, each about as large as the log.
constexpr std::string_view kWorkFilesBeside[] = {rt::kSortedFile, rt::kStagingCopy,
                                                 rt::kFilteredFile};
// The work files and the new version of the log.
constexpr std::uint64_t kCopiesBeside = std::size(kWorkFilesBeside) + 1;

// An exact number of bytes, its digits grouped by three.
std::string bytesText(std::uint64_t bytes) {
  return rt::groupedDigits(bytes) + " Bytes";
}

std::string lackText(std::string_view where, std::uint64_t needed, std::uint64_t free) {
  return "zu wenig Platz " + std::string(where) + ": n\x94tig " + bytesText(needed) + ", frei " +
         bytesText(free);
}

// The bytes of the work files of an earlier repair that a new one frees
// when it puts its own in their place.
std::uint64_t replacedWorkFiles() {
  std::uint64_t bytes = 0;
  for (std::string_view name : kWorkFilesBeside) {
    host::Result<host::FileHandle> file =
        host::openExisting(rt::hostFileName(name), host::Access::Read);
    if (!file || !host::isOwnFile(file->native()))
      continue;
    if (host::Result<std::int64_t> length = host::lengthOf(file->native()))
      bytes += static_cast<std::uint64_t>(*length);
  }
  return bytes;
}

// True when the sorter sorts a log of `size` bytes through temporary files.
bool sortSpills(std::uint64_t size) {
  // A budget that the sorter refuses makes it sort nothing.
  host::Result<std::size_t, std::string> budget = rt::defaultSortBudget(host::memoryLimits());
  return budget && size > *budget;
}

} // namespace

std::optional<std::string> lackOfRoom(const std::string& path, std::int64_t size) {
  auto logSize = static_cast<std::uint64_t>(size);
  host::Result<host::Room> beside = host::roomAt(host::parentOf(path));
  if (!beside)
    return std::nullopt;
  std::uint64_t neededBeside = kCopiesBeside * logSize;
  if (sortSpills(logSize)) {
    std::string temporary = host::tempDirectory();
    if (host::Result<host::Room> apart = host::roomAt(temporary)) {
      if (apart->device == beside->device)
        neededBeside += logSize;
      else if (logSize > apart->free)
        return lackText("in " + temporary, logSize, apart->free);
    }
  }
  std::uint64_t available = beside->free + replacedWorkFiles();
  if (neededBeside > available)
    return lackText("auf dem Datentr\x84ger", neededBeside, available);
  return std::nullopt;
}

bool isShortOfRoom(const std::string& path, std::int64_t size) {
  host::Result<host::Room> beside = host::roomAt(host::parentOf(path));
  return beside && beside->free < static_cast<std::uint64_t>(size);
}

} // namespace logsan
