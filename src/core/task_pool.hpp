#pragma once
// A fixed set of worker threads fed through a bounded queue. Background saves, reports and
// icon extraction run here so no caller blocks on slow I/O.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tulvo {

class TaskPool {
 public:
  /// `workers` threads; `capacity` queued tasks at most (submit blocks while full).
  TaskPool(size_t workers, size_t capacity);
  ~TaskPool();  // finishes queued tasks, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  /// Queues a task; blocks while the queue is full. Tasks must not throw (exceptions are
  /// swallowed).
  void submit(std::function<void()> task);
  /// Queues a task unless the queue is full; answers whether it was queued.
  bool trySubmit(std::function<void()> task);
  /// Blocks until every queued and running task has finished.
  void drain();

 private:
  void worker();
  std::mutex mu_;
  std::condition_variable notEmpty_, notFull_, idle_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t capacity_;
  size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace tulvo
