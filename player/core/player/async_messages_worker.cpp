#include "player/core/player/async_messages_worker.h"

#include <chrono>

#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {
void pause2ms() {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
}  // namespace

void WorkerEvent::signal() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    set_ = true;
  }
  changed_.notify_one();
}

void WorkerEvent::wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [&] { return set_; });
  set_ = false;
}

DoActionsManager::~DoActionsManager() {
  if (thread_.joinable()) stop();
}

void DoActionsManager::startThread() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { threadMain(); });
  threadId_.store(thread_.get_id());
}

void DoActionsManager::post(int32_t code, int32_t value, int32_t tag) {
  std::lock_guard<std::mutex> hold(lock_);
  messages_.push_back({code, value, tag});
}

bool DoActionsManager::take(Message* out) {
  std::lock_guard<std::mutex> hold(lock_);
  if (messages_.empty()) return false;
  *out = messages_.front();
  messages_.pop_front();
  return true;
}

void DoActionsManager::threadMain() {
  for (;;) {
    Message m;
    if (!take(&m)) {
      pause2ms();
      continue;
    }
    switch (m.code) {
      case kRunActions:
        runActions(m.value);
        break;
      case kResume:
        handoffEvent_.signal();
        return;
      case kStop:
        stoppedEvent_.signal();
        return;
      default:
        break;
    }
  }
}

void DoActionsManager::runOnWorker(int32_t value) {
  post(kRunActions, value, 0);
  handoffEvent_.wait();
  afterHandoff();
}

void DoActionsManager::runActions(int32_t value) {
  busy_.store(true);
  if (player->isCloseRequested()) {
    player->closeProtected();
    busy_.store(false);
    handoffEvent_.signal();
    return;
  }
  player->enter([&] {
    player->clearActionLists();
    if (!debuggerSuspended()) finishDebuggerStep();
    runDeferred();
    setDebuggerHold(false);
  });
  busy_.store(false);
  handoffEvent_.signal();
}

bool DoActionsManager::waitForResume(int32_t tag) {
  setDebuggerHold(true);
  if (!threaded_) {
    processDebuggerRequests();
    if (tag == kDebuggerTag) clearDebuggerSuspension();
    return true;
  }
  int32_t value = 0;
  for (;;) {
    handoffEvent_.signal();
    Message m;
    for (;;) {
      if (take(&m)) break;
      pause2ms();
    }
    if (m.code == kStop) {
      // The thread's own loop must still see the stop.
      post(kStop, m.value, m.tag);
      return false;
    }
    if (m.code == kResume && m.tag == tag) {
      value = m.value;
      break;
    }
  }
  if (tag == kDebuggerTag) clearDebuggerSuspension();
  return value != 0;
}

void DoActionsManager::resume(int32_t value, int32_t tag) {
  if (!threaded_) {
    setDebuggerHold(false);
    return;
  }
  post(kResume, value, tag);
  handoffEvent_.wait();
}

bool DoActionsManager::isWorkerThread() const {
  return threaded_ && threadId_.load() == std::this_thread::get_id();
}

void DoActionsManager::stop() {
  if (!thread_.joinable()) return;
  // The thread ends on the stop, or has ended already on a resume that found it idle: join either way.
  post(kStop, 0, 0);
  thread_.join();
}

}  // namespace coreplayer
