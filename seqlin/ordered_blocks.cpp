/*
 * Makers and the one taker meet under a single mutex, which guards the queues, the current part
 * and the spare blocks. A maker calls start, then take and hand for its blocks, then finish; the
 * taker loops over next and recycle. Only next moves the current part on, which lets later parts
 * start.
 */
#include "seqlin/ordered_blocks.h"

namespace seqlin {

OrderedBlocks::OrderedBlocks(std::size_t parts, std::size_t window)
    : slots_(window), parts_(parts), window_(window) {}

bool OrderedBlocks::start(std::size_t part) {
  std::unique_lock lock(mutex_);
  // With a window of 4 and part 2 being taken, parts 2 to 5 pass; part 6 waits on slot 6 % 4 = 2,
  // which next wakes when it leaves part 2.
  slot(part).wait(lock, [&] { return cancelled_ || part < current_ + window_; });
  return !cancelled_;
}

Block OrderedBlocks::take() {
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      Block block = std::move(free_.back());
      free_.pop_back();
      return block;
    }
  }
  return {std::make_unique_for_overwrite<char[]>(kBlockSize), 0, {}};
}

bool OrderedBlocks::hand(std::size_t part, Block& block) {
  std::unique_lock lock(mutex_);
  slot(part).wait(lock, [&] { return cancelled_ || parts_[part].blocks.size() < kBlocksHeld; });
  if (cancelled_)
    return false;
  parts_[part].blocks.push_back(std::move(block));
  if (takerWaits_ && part == current_)
    takerWakes_.notify_one();
  return true;
}

void OrderedBlocks::finish(std::size_t part) {
  std::lock_guard lock(mutex_);
  parts_[part].finished = true;
  if (takerWaits_ && part == current_)
    takerWakes_.notify_one();
}

bool OrderedBlocks::next(Block& block) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Tested before the blocks that are ready, so a failure is not held back behind them.
    if (failure_)
      std::rethrow_exception(failure_);
    if (current_ == parts_.size())
      return false;
    Part& part = parts_[current_];
    if (!part.blocks.empty()) {
      // Its maker may wait for room.
      block = std::move(part.blocks.front());
      part.blocks.pop_front();
      // The maker of the part one window later may wait on this slot too, so waking just one could
      // miss the right one.
      slot(current_).notify_all();
      return true;
    }
    if (part.finished) {
      // The part after the window may start, and the next part's maker
      // may wait for room.
      slot(current_).notify_all();
      ++current_;
      slot(current_).notify_all();
      continue;
    }
    takerWaits_ = true;
    takerWakes_.wait(lock);
    takerWaits_ = false;
  }
}

void OrderedBlocks::recycle(Block block) {
  if (!block.bytes)
    return;
  block.size = 0;
  std::lock_guard lock(mutex_);
  free_.push_back(std::move(block));
}

void OrderedBlocks::fail(std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  if (!failure_)
    failure_ = std::move(failure);
  takerWakes_.notify_one();
}

void OrderedBlocks::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  for (std::condition_variable& waiting : slots_)
    waiting.notify_all();
}

} // namespace seqlin
