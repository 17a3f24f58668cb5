#include "seqlin/merge.h"

#include "seqlin/line_order.h"
#include "seqlin/run_file.h"

#include <deque>
#include <span>

namespace seqlin {

namespace {

// Runs open at once; each takes one file handle and one read buffer.
constexpr std::size_t kMergeWidth = 64;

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

void mergeGroup(std::span<const std::string> paths, LineSink& out) {
  std::deque<RunReader> readers; // a deque keeps each reader in place
  CursorHeap heap;
  for (const std::string& path : paths) {
    RunReader& reader = readers.emplace_back(path);
    if (std::string_view line; reader.next(line))
      heap.push({keyed(line), &reader});
  }
  while (!heap.empty()) {
    Cursor& top = heap.top();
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

void mergeRuns(std::vector<std::string> runs, TempFiles& files, LineSink& out) {
  std::size_t first = 0; // runs before it are merged and removed
  while (runs.size() - first > kMergeWidth) {
    RunWriter merged(files);
    mergeGroup({runs.data() + first, kMergeWidth}, merged);
    std::string path = merged.finish();
    for (std::size_t i = first; i < first + kMergeWidth; ++i)
      files.remove(runs[i]);
    first += kMergeWidth;
    runs.push_back(std::move(path));
  }
  mergeGroup({runs.data() + first, runs.size() - first}, out);
}

} // namespace seqlin
