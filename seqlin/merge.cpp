/*
 * Merges sorted runs through a min-heap that holds the current line of each run with lines left.
 * Added runs enter the lowest level, and a level that reaches kMergeWidth becomes one run of the
 * next, which may fill that one in turn. The final merge gathers the runs of all levels, brings
 * their number down to kMergeWidth through temporary runs where needed, and writes the rest to the
 * caller's sink.
 */
#include "seqlin/merge.h"

#include "seqlin/line_order.h"
#include "seqlin/run_file.h"

#include <algorithm>
#include <deque>
#include <span>
#include <string>

namespace seqlin {

namespace {

// The current line of one run.
struct Cursor {
  KeyedLine head;
  RunReader* reader;
};

// A binary min-heap of cursors by their current line.
class CursorHeap {
public:
  void push(Cursor cursor) {
    cursors_.push_back(cursor);
    for (std::size_t i = cursors_.size() - 1; i > 0;) {
      std::size_t parent = (i - 1) / 2;
      if (!lineLess(cursors_[i].head, cursors_[parent].head))
        break;
      std::swap(cursors_[i], cursors_[parent]);
      i = parent;
    }
  }

  bool empty() const { return cursors_.empty(); }
  Cursor& top() { return cursors_.front(); }

  // Restores the order after the top's line changed.
  void topChanged() { siftDown(0); }

  void popTop() {
    cursors_.front() = cursors_.back();
    cursors_.pop_back();
    if (!cursors_.empty())
      siftDown(0);
  }

private:
  void siftDown(std::size_t i) {
    for (;;) {
      std::size_t smallest = i;
      for (std::size_t child = 2 * i + 1; child <= 2 * i + 2 && child < cursors_.size(); ++child) {
        if (lineLess(cursors_[child].head, cursors_[smallest].head))
          smallest = child;
      }
      if (smallest == i)
        return;
      std::swap(cursors_[i], cursors_[smallest]);
      i = smallest;
    }
  }

  std::vector<Cursor> cursors_;
};

void mergeGroup(std::span<Run> runs, std::size_t bufferSize, const std::string& directory,
                LineSink& out) {
  std::deque<RunReader> readers; // a deque keeps each reader in place
  CursorHeap heap;
  for (Run& run : runs) {
    RunReader& reader = readers.emplace_back(run, bufferSize, directory);
    // A run without lines never enters the heap, so every cursor there has a current line.
    if (std::string_view line; reader.next(line))
      heap.push({keyed(line), &reader});
  }
  while (!heap.empty()) {
    Cursor& top = heap.top();
    // The line must be put before its reader moves on: head.line is only a view, and the next line
    // replaces it.
    out.put(top.head.line);
    if (std::string_view line; top.reader->next(line)) {
      top.head = keyed(line);
      heap.topChanged();
    } else {
      heap.popTop();
    }
  }
}

} // namespace

RunSet::RunSet(TempFiles& files, std::size_t bufferSize) : files_(files), bufferSize_(bufferSize) {}

bool RunSet::empty() const {
  return std::all_of(levels_.begin(), levels_.end(),
                     [](const std::vector<Run>& level) { return level.empty(); });
}

void RunSet::add(Run run) {
  if (levels_.empty())
    levels_.emplace_back();
  levels_.front().push_back(std::move(run));
  // Each merge adds one run to the next level, so the loop climbs only while that fills it too.
  // The 64th run leaves one run in level 1; the 4096th fills level 1 as well and leaves one run in
  // level 2.
  for (std::size_t level = 0; level < levels_.size() && levels_[level].size() == kMergeWidth;
       ++level)
    mergeLevel(level);
}

void RunSet::mergeLevel(std::size_t level) {
  RunWriter merged(files_, bufferSize_);
  mergeGroup(levels_[level], bufferSize_, files_.directory(), merged);
  Run run = merged.finish();
  levels_[level].clear(); // their handles close, and their files vanish
  if (level + 1 == levels_.size())
    levels_.emplace_back();
  levels_[level + 1].push_back(std::move(run));
}

void RunSet::mergeInto(LineSink& out) {
  std::vector<Run> runs;
  for (std::vector<Run>& level : levels_)
    for (Run& run : level)
      runs.push_back(std::move(run));
  levels_.clear();
  // Beyond the width, the smallest runs are merged first, at most the width
  // at once, until the last merge takes the width exactly.
  while (runs.size() > kMergeWidth) {
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.bytes < b.bytes; });
    // Merging count runs lowers their number by count - 1. From 100 runs, 37 are merged and 63 + 1
    // = 64 remain; from 200, merges of 64, 64 and 11 leave 137, 74 and 64.
    std::size_t count = std::min(kMergeWidth, runs.size() - kMergeWidth + 1);
    RunWriter merged(files_, bufferSize_);
    mergeGroup({runs.data(), count}, bufferSize_, files_.directory(), merged);
    Run run = merged.finish();
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(count));
    runs.push_back(std::move(run));
  }
  mergeGroup(runs, bufferSize_, files_.directory(), out);
}

} // namespace seqlin
