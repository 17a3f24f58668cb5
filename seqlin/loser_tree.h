#pragma once

// A tournament tree over k sorted sources: the winner is the source with
// the smallest current item, and after it moves on, one path from its leaf
// to the root is played again, about log2(k) comparisons per item.

#include <cstddef>
#include <utility>
#include <vector>

namespace seqlin {

// `less(i, j)`: the current item of source i comes before that of source
// j. A source that has no item left must compare after every other.
template <class Less> class LoserTree {
public:
  LoserTree(std::size_t sources, Less less) : size_(sources), less_(std::move(less)) {
    // Leaves are the nodes size_ .. 2 size_ - 1, the inner nodes 1 ..
    // size_ - 1; each inner node keeps the loser of its match.
    losers_.assign(size_, 0);
    std::vector<std::size_t> winners(2 * size_);
    for (std::size_t i = 0; i < size_; ++i)
      winners[size_ + i] = i;
    for (std::size_t node = size_ - 1; node >= 1; --node) {
      std::size_t left = winners[2 * node];
      std::size_t right = winners[2 * node + 1];
      bool rightWins = less_(right, left);
      winners[node] = rightWins ? right : left;
      losers_[node] = rightWins ? left : right;
    }
    winner_ = size_ > 1 ? winners[1] : 0;
  }

  std::size_t winner() const { return winner_; }

  // Plays the winner's path again after its source moved on.
  void replay() {
    std::size_t current = winner_;
    for (std::size_t node = (size_ + current) / 2; node >= 1; node /= 2) {
      if (less_(losers_[node], current))
        std::swap(losers_[node], current);
    }
    winner_ = current;
  }

private:
  std::size_t size_;
  Less less_;
  std::vector<std::size_t> losers_;
  std::size_t winner_ = 0;
};

} // namespace seqlin
