// The handler list and the task's thread. The list is read by launch and written only by registration, both
// under one mutex; a handler runs without it.
#include "platform/ios/runtime/native_task.h"

#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace ios {
namespace {

std::mutex& handlerLock() {
  static std::mutex lock;
  return lock;
}

NativeTaskHandler*& handlerList() {
  static NativeTaskHandler* head = nullptr;
  return head;
}

}  // namespace

void addNativeTaskHandler(NativeTaskHandler* handler) {
  std::lock_guard<std::mutex> hold(handlerLock());
  handler->next = nullptr;
  NativeTaskHandler** at = &handlerList();
  while (*at) at = &(*at)->next;
  *at = handler;
}

void removeNativeTaskHandler(NativeTaskHandler* handler) {
  std::lock_guard<std::mutex> hold(handlerLock());
  for (NativeTaskHandler** at = &handlerList(); *at; at = &(*at)->next) {
    if (*at == handler) {
      *at = handler->next;
      handler->next = nullptr;
      return;
    }
  }
}

CTTask::~CTTask() {
  while (thread_.isRunning()) thread_.stop(host::TSafeThread::kDestructorStopMs);
}

bool CTTask::launch(std::string* error) {
  handler_ = nullptr;
  {
    std::lock_guard<std::mutex> hold(handlerLock());
    for (NativeTaskHandler* h = handlerList(); h; h = h->next) {
      if (h->matches && h->matches(launchPath.c_str())) {
        handler_ = h;
        break;
      }
    }
  }
  if (!handler_) {
    if (error) *error = kNoTaskHandler;
    return false;
  }
  // The argument count goes to the handler as an int, with the launch path before the arguments.
  const bool fits = arguments.size() < static_cast<size_t>(INT32_MAX) - 1;
  if (!fits || launched_ || !thread_.start(&CTTask::main, this, 0, "CTTask")) {
    if (error) *error = "Task not started";
    return false;
  }
  launched_ = true;
  return true;
}

void CTTask::main(void* self) {
  auto* task = static_cast<CTTask*>(self);
  std::vector<const char*> argv;
  argv.reserve(task->arguments.size() + 2);
  argv.push_back(task->launchPath.c_str());
  for (const std::string& argument : task->arguments) argv.push_back(argument.c_str());
  const auto argc = static_cast<int32_t>(argv.size());
  argv.push_back(nullptr);
  task->exitCode_.store(task->handler_->run(task->currentDirectoryPath.c_str(), task->standardInput,
                                            task->standardOutput, task->standardError, argc, argv.data()));
  task->exited_.store(true);
  if (task->observer_) task->observer_(task, task->observerContext_);
}

void ProcessExitResponder::exited(CTTask* task) {
  if (!process_ || task == nullptr || task != process_->task()) return;
  process_->lockMonitor();
  const int fd = process_->wakeDescriptor();
  if (fd >= 0) {
    // A wake-up only: a full pipe means the monitor is awake already.
    const ssize_t written = write(fd, "x", 1);
    (void)written;
  }
  process_->unlockMonitor();
}

}  // namespace ios
