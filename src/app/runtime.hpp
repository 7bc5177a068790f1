#pragma once
// Worker threads that run the task commands and background work. A fixed set of workers
// stays for the life of the process; when every one of them is busy (a command waiting on the
// backend blocks its thread), a new task gets an extra worker instead of a place in a queue,
// so a slow backend call never holds up the commands behind it. Extra workers leave again
// once they have been idle for a while.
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
  explicit Runtime(unsigned workers, std::chrono::milliseconds extra_idle = std::chrono::seconds(10));
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);

  // Stops taking tasks, wakes sleepers and waits for the running tasks; idempotent.
  void shutdown();

  // Sleeps for `d` unless the runtime is being shut down; false once it is.
  bool sleep_for(std::chrono::milliseconds d);

  // True once shutdown has begun.
  bool stopping();

  // Workers running now, the fixed ones included.
  unsigned worker_count();

 private:
  // Beyond this many extra workers, tasks wait in the queue.
  static constexpr unsigned kMaxExtraWorkers = 256;

  void work(bool extra);
  std::mutex mu_;
  std::condition_variable cv_;       // sleepers
  std::condition_variable task_cv_;  // idle workers
  std::condition_variable extra_cv_;  // shutdown waiting for extra workers to leave
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  const std::chrono::milliseconds extra_idle_;
  unsigned idle_ = 0;
  unsigned extra_ = 0;
  bool stopping_ = false;
};

}  // namespace pos
