#include "core/task_pool.hpp"

namespace tulvo {

TaskPool::TaskPool(size_t workers, size_t capacity) : capacity_(capacity ? capacity : 1) {
  for (size_t i = 0; i < (workers ? workers : 1); ++i) threads_.emplace_back([this] { worker(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  notEmpty_.notify_all();
  notFull_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> task) {
  std::unique_lock lk(mu_);
  notFull_.wait(lk, [&] { return queue_.size() < capacity_ || stopping_; });
  if (stopping_) return;
  queue_.push_back(std::move(task));
  lk.unlock();
  notEmpty_.notify_one();
}

bool TaskPool::trySubmit(std::function<void()> task) {
  std::unique_lock lk(mu_);
  if (queue_.size() >= capacity_ || stopping_) return false;
  queue_.push_back(std::move(task));
  lk.unlock();
  notEmpty_.notify_one();
  return true;
}

void TaskPool::drain() {
  std::unique_lock lk(mu_);
  idle_.wait(lk, [&] { return queue_.empty() && running_ == 0; });
}

void TaskPool::worker() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lk(mu_);
      notEmpty_.wait(lk, [&] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;  // stopping and nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    notFull_.notify_one();
    try {
      task();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a task's fault must not end the worker
    }
    {
      std::lock_guard lk(mu_);
      --running_;
      if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
  }
}

}  // namespace tulvo
