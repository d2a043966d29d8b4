// The serial queue's worker drains a FIFO under a mutex, running each task with the mutex released.
#include "platform/host/threads/serial_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/host/thread_util.h"

namespace host {

struct SerialQueue::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool closing = false;
  std::thread::id workerId;
  std::thread worker;
};

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
  Impl* d = impl_.get();
  d->worker = std::thread([d, threadName = name_] {
    setCurrentThreadName(threadName.c_str());
    std::unique_lock<std::mutex> lock(d->mutex);
    for (;;) {
      d->wake.wait(lock, [d] { return d->closing || !d->tasks.empty(); });
      if (d->tasks.empty()) return;  // closing and drained
      std::function<void()> task = std::move(d->tasks.front());
      d->tasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  });
  std::lock_guard<std::mutex> guard(d->mutex);
  d->workerId = d->worker.get_id();
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->closing = true;
  }
  impl_->wake.notify_one();
  impl_->worker.join();
}

void SerialQueue::async(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_one();
}

void SerialQueue::sync(std::function<void()> task) {
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  async([&] {
    task();
    std::lock_guard<std::mutex> guard(doneMutex);
    done = true;
    doneCv.notify_one();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return std::this_thread::get_id() == impl_->workerId;
}

}  // namespace host
