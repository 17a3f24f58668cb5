/*
 * Jobs wait in one queue under one mutex, and both the workers and a thread inside wait() take
 * them from its front through runFirst(). Without workers nothing is queued, and a job runs inside
 * the submitting call.
 */
#include "seqlin/worker_pool.h"

#include <system_error>

namespace seqlin {

WorkerPool::WorkerPool(unsigned threads) {
  // A host that refuses more threads leaves the pool with those it gave.
  try {
    for (unsigned i = 1; i < threads; ++i)
      workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that no worker misses the wake-up between testing the condition and
    // going to sleep.
    stopping_ = true;
    queue_.clear();
  }
  jobReady_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void WorkerPool::submit(std::function<void()> job) {
  enqueue(std::move(job), InQueue::Last);
}

void WorkerPool::submitUrgent(std::function<void()> job) {
  enqueue(std::move(job), InQueue::First);
}

void WorkerPool::enqueue(std::function<void()> job, InQueue at) {
  if (workers_.empty()) {
    job();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (at == InQueue::First)
      queue_.push_front(std::move(job));
    else
      queue_.push_back(std::move(job));
  }
  jobReady_.notify_one();
}

void WorkerPool::wait() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty())
      runFirst(lock);
    else if (running_ == 0)
      return;
    else
      jobDone_.wait(lock);
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    jobReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_)
      return;
    runFirst(lock);
  }
}

void WorkerPool::runFirst(std::unique_lock<std::mutex>& lock) {
  std::function<void()> job = std::move(queue_.front());
  queue_.pop_front();
  // Counted before the lock is released; otherwise wait() could see an empty queue and no running
  // job while this one is still at work.
  ++running_;
  lock.unlock();
  job();
  lock.lock();
  --running_;
  jobDone_.notify_all();
}

} // namespace seqlin
