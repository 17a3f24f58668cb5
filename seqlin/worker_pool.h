#pragma once

// Threads that run jobs of the sort, such as sorting one chunk. The thread
// that owns the pool counts as one of them: it runs queued jobs itself
// while it waits, and with one thread in all every job runs at once on it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace seqlin {

class WorkerPool {
public:
  explicit WorkerPool(unsigned threads);
  // Lets running jobs end and drops the queued ones.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Jobs must not throw. An urgent job goes before the queued ones.
  void submit(std::function<void()> job);
  void submitUrgent(std::function<void()> job);
  // Returns once every job submitted so far has ended.
  void wait();

private:
  void work();
  // Where a job goes in the queue: before the queued ones, or after them.
  enum class InQueue { First, Last };
  void enqueue(std::function<void()> job, InQueue at);
  // Takes the first queued job and runs it without the lock.
  void runFirst(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable jobDone_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

} // namespace seqlin
