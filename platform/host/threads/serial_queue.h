// A serial dispatch queue: tasks submitted from any thread run one at a time, in submission order, on the
// queue's own worker thread. Destruction runs what is still queued and joins the worker.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace host {

class SerialQueue {
 public:
  explicit SerialQueue(std::string name);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(std::function<void()> task);
  // Runs `task` on the queue and waits for it; must not be called from a task of the same queue.
  void sync(std::function<void()> task);
  bool isCurrent() const;
  const std::string& name() const { return name_; }

 private:
  struct Impl;
  std::string name_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
