/*
 * Callers push under a mutex and one worker pops, so jobs run one at a time in posting order.
 */
#include "host/net/handoff_thread.h"

namespace host {

HandoffThread::HandoffThread() : worker([this] { run(); }) {}

HandoffThread::~HandoffThread() {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  jobArrived.notify_one();
  worker.join();
}

void HandoffThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu);
    jobs.push_back(std::move(job));
  }
  jobArrived.notify_one();
}

void HandoffThread::run() {
  std::unique_lock lock(mu);
  while (true) {
    jobArrived.wait(lock, [this] { return stopping || !jobs.empty(); });
    // Tests the queue, not stopping, so jobs still queued at destruction run before join returns.
    if (jobs.empty()) return;
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    // Unlocked so that a running job can itself post without deadlock.
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace host
