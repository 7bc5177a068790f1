/*
 * Runs queued tasks in order of arrival on a fixed set of threads; one mutex guards the queue and
 * the stop flag, and is released while a task runs.
 */
#include "lib/runtime.hpp"

namespace pos {

Runtime::Runtime(unsigned workers) {
  if (workers == 0) workers = 1;
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  task_cv_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void Runtime::spawn(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    queue_.push_back(std::move(task));
  }
  task_cv_.notify_one();
}

bool Runtime::sleep_for(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lk(mu_);
  // wait_for answers the predicate, so a full sleep gives true and a stop gives false.
  return !cv_.wait_for(lk, d, [this] { return stopping_; });
}

void Runtime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lk(mu_);
      task_cv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
      // Only an empty queue ends a worker, so tasks queued before shutdown() still run before its
      // joins return.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace pos
