#include "line_sort.h"

#include <algorithm>
#include <vector>

namespace seqlin {

namespace {

// Lines that agree on their first `depth` bytes, next in order by the 8
// bytes from there.
struct Group {
  std::span<KeyedLine> lines;
  std::size_t depth;
};

// How many of the 8 bytes from `depth` on a line has: with equal keys, the
// line that ends first is the smaller, and only lines with all 8 can differ
// further on.
std::size_t bytesFrom(const KeyedLine& line, std::size_t depth) {
  return std::min<std::size_t>(line.line.size() - depth, 8);
}

} // namespace

// Log lines often share long beginnings, such as their time stamps, that
// would make most comparisons of whole lines fall through to the bytes. So
// the lines are sorted by 8 bytes at a time: by the key of their first 8
// bytes, then each run of equal keys by the key of their next 8 bytes, and
// so on. Each sort compares numbers held in the records, not line bytes.
void sortLines(std::span<KeyedLine> lines) {
  std::vector<Group> pending{{lines, 0}};
  while (!pending.empty()) {
    auto [group, depth] = pending.back();
    pending.pop_back();
    if (depth != 0) {
      for (KeyedLine& line : group)
        line.key = prefixKey(line.line.substr(depth));
    }
    std::sort(group.begin(), group.end(), [depth](const KeyedLine& a, const KeyedLine& b) {
      if (a.key != b.key)
        return a.key < b.key;
      return bytesFrom(a, depth) < bytesFrom(b, depth);
    });
    for (std::size_t first = 0; first < group.size();) {
      std::size_t last = first + 1;
      while (last < group.size() && group[last].key == group[first].key &&
             bytesFrom(group[last], depth) == bytesFrom(group[first], depth))
        ++last;
      if (last - first > 1 && bytesFrom(group[first], depth) == 8)
        pending.push_back({group.subspan(first, last - first), depth + 8});
      first = last;
    }
  }
}

} // namespace seqlin
