#pragma once
// Fixed pool of worker threads that runs the task commands and background work.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pos {

class Runtime {
 public:
  explicit Runtime(unsigned workers);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);

  // Stops taking tasks, wakes sleepers and waits for the running tasks; idempotent.
  void shutdown();

  // Sleeps for `d` unless the runtime is being shut down; false once it is.
  bool sleep_for(std::chrono::milliseconds d);

 private:
  void work();
  std::mutex mu_;
  std::condition_variable cv_;       // sleepers
  std::condition_variable task_cv_;  // idle workers
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace pos
