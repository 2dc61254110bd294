// A thread of its own that runs the jobs handed to it, in order. Handing
// over takes only this object's own lock, which nothing else holds for
// long, so the caller (the simulation tick) never waits on the network
// threads' locks or wake-ups.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

class HandoffThread {
 public:
  HandoffThread();
  ~HandoffThread();
  HandoffThread(const HandoffThread&) = delete;
  HandoffThread& operator=(const HandoffThread&) = delete;

  // Queues `job` and returns at once.
  void post(std::function<void()> job);

 private:
  void run();

  std::mutex mu;  // guards jobs and stopping
  std::condition_variable jobArrived;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  std::thread worker;
};

}  // namespace host
