#include "overlay/band_pool.h"

#include <algorithm>
#include <system_error>

#include "timing/usable_cores.h"

namespace overlay {

namespace {

constexpr int kMostFrameThreads = 4;

}  // namespace

BandPool::BandPool(int threads) {
  for (int i = 1; i < threads; ++i) {
    try {
      workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the threads there are (the caller at least) do all the work
    }
  }
}

BandPool::~BandPool() {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& worker : workers) worker.join();
}

int BandPool::FrameThreads() {
  return std::clamp(static_cast<int>(timing::UsableCores()), 1, kMostFrameThreads);
}

void BandPool::drain(std::unique_lock<std::mutex>& lock) {
  // The batch cannot change while one of its tasks is unfinished, so the
  // task read under the lock always belongs to the index taken with it.
  while (current && nextTask < taskCount) {
    const int index = nextTask++;
    const std::function<void(int)>& task = *current;
    lock.unlock();
    task(index);
    lock.lock();
    if (--unfinished == 0) finished.notify_all();
  }
}

void BandPool::run(int count, const std::function<void(int)>& task) {
  start(count, task);
  finish();
}

void BandPool::start(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  {
    std::lock_guard lock(mu);
    current = &task;
    taskCount = count;
    nextTask = 0;
    unfinished = count;
  }
  if (!workers.empty()) wake.notify_all();
}

void BandPool::finish() {
  std::unique_lock lock(mu);
  if (!current) return;
  drain(lock);
  finished.wait(lock, [this] { return unfinished == 0; });
  current = nullptr;
}

void BandPool::work() {
  std::unique_lock lock(mu);
  for (;;) {
    wake.wait(lock, [this] { return stopping || (current && nextTask < taskCount); });
    if (stopping) return;
    drain(lock);
  }
}

}  // namespace overlay
