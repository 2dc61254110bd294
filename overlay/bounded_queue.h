// BoundedQueue: a fixed-capacity FIFO between the frame loop (producer) and
// the hub connection's writing task (consumer).
//
// TryPush never waits: a full queue drops the item, so the frame loop can
// never be held up by a slow or absent host. Several queues may share one
// QueueSignal; the consumer then waits on that single signal for "some
// queue has an item, or my connection is gone" without missing a wake-up,
// because every queue's storage and the waiter's flags live under the same
// mutex.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace overlay {

// The mutex and condition shared by a set of queues and their consumer.
struct QueueSignal {
  std::mutex mu;  // guards the storage of every queue attached to it
  std::condition_variable cv;

  // Wakes every waiter after `change` ran under the lock.
  template <class Change>
  void Notify(Change change) {
    {
      std::lock_guard lock(mu);
      change();
    }
    cv.notify_all();
  }
};

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity,
                        std::shared_ptr<QueueSignal> signal = std::make_shared<QueueSignal>())
      : capacity_(capacity), signal_(std::move(signal)) {}

  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Adds the item if there is room; returns false when it was dropped.
  bool TryPush(T item) {
    bool added = false;
    signal_->Notify([&] {
      if (items_.size() < capacity_) {
        items_.push_back(std::move(item));
        added = true;
      }
    });
    return added;
  }

  std::optional<T> TryPop() {
    std::lock_guard lock(signal_->mu);
    return PopLocked();
  }

  std::size_t Size() const {
    std::lock_guard lock(signal_->mu);
    return items_.size();
  }

  std::size_t Capacity() const { return capacity_; }
  QueueSignal& Signal() const { return *signal_; }

  // For a consumer that already holds Signal().mu.
  bool ReadyLocked() const { return !items_.empty(); }
  std::optional<T> PopLocked() {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  const std::size_t capacity_;
  std::shared_ptr<QueueSignal> signal_;
  std::deque<T> items_;
};

}  // namespace overlay
