#include "app/runtime.hpp"

namespace pos {

Runtime::Runtime(unsigned workers, std::chrono::milliseconds extra_idle) : extra_idle_(extra_idle) {
  if (workers == 0) workers = 1;
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(false); });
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
  std::unique_lock<std::mutex> lk(mu_);
  extra_cv_.wait(lk, [this] { return extra_ == 0; });
}

void Runtime::spawn(std::function<void()> task) {
  bool start_extra = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    queue_.push_back(std::move(task));
    // Every idle worker already has a queued task to take: this one needs a worker of its own.
    if (!stopping_ && queue_.size() > idle_ && extra_ < kMaxExtraWorkers) {
      ++extra_;
      start_extra = true;
    }
  }
  if (start_extra) {
    std::thread([this] { work(true); }).detach();
  } else {
    task_cv_.notify_one();
  }
}

bool Runtime::sleep_for(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lk(mu_);
  return !cv_.wait_for(lk, d, [this] { return stopping_; });
}

bool Runtime::stopping() {
  std::lock_guard<std::mutex> lk(mu_);
  return stopping_;
}

unsigned Runtime::worker_count() {
  std::lock_guard<std::mutex> lk(mu_);
  return static_cast<unsigned>(threads_.size()) + extra_;
}

void Runtime::work(bool extra) {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    ++idle_;
    auto ready = [this] { return stopping_ || !queue_.empty(); };
    if (extra) {
      task_cv_.wait_for(lk, extra_idle_, ready);
    } else {
      task_cv_.wait(lk, ready);
    }
    --idle_;
    // Empty only when stopping, or when an extra worker has been idle long enough.
    if (queue_.empty()) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lk.unlock();
    task();
    lk.lock();
  }
  if (extra) {
    --extra_;
    // Notified under the lock: once shutdown sees zero, this thread no longer touches *this.
    extra_cv_.notify_all();
  }
}

}  // namespace pos
