// BandPool: a few threads that help the frame-loop thread draw the
// horizontal bands of one frame at the same time.
//
// The calling thread always takes part, so a pool of one thread has no
// workers and runs every task itself. Workers sleep between frames.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace overlay {

class BandPool {
 public:
  // `threads` counts the caller; less than 1 counts as 1.
  explicit BandPool(int threads);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  int threads() const { return static_cast<int>(workers.size()) + 1; }
  // Runs task(0) .. task(count - 1), each once, on the workers and the
  // caller; returns when all have finished. One caller at a time.
  void run(int count, const std::function<void(int)>& task);
  // As run, in two halves: start hands the tasks to the workers and returns
  // at once, so the caller can go on preparing what the tasks wait for;
  // finish runs the tasks no worker has taken yet and returns when all have
  // finished. The task must outlive the batch; one batch at a time.
  void start(int count, const std::function<void(int)>& task);
  void finish();

  // The threads a frame is drawn with: the CPUs this process may run on,
  // at most four (more bands cost more than they save), at least one.
  static int FrameThreads();

 private:
  void work();
  // Takes and runs tasks of the current batch until none is left.
  void drain(std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> workers;
  std::mutex mu;  // guards everything below
  std::condition_variable wake, finished;
  const std::function<void(int)>* current = nullptr;
  int taskCount = 0;
  int nextTask = 0;
  int unfinished = 0;
  bool stopping = false;
};

}  // namespace overlay
