#include "player/core/player/async_messages_worker.h"

#include <chrono>

#include "player/core/player/core_player.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {
void pause2ms() {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
}  // namespace

void WorkerEvent::signal() {
  // Woken under the mutex: a waiter that returns may destroy the event, and nothing here touches it after.
  std::lock_guard<std::mutex> hold(mutex_);
  set_ = true;
  changed_.notify_one();
}

void WorkerEvent::wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [&] { return set_; });
  set_ = false;
}

bool WorkerEvent::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (!changed_.wait_for(hold, limit, [&] { return set_; })) return false;
  set_ = false;
  return true;
}

template <class Wait>
void DoActionsManager::waitReleased(Wait&& wait) {
  QZgc::GC* gc = player->gc;
  if (!gc || !gc->heldByCallingThread()) {
    wait();
    return;
  }
  // The waiting thread's stack stays a root of the collector: what it holds survives the other thread's
  // collections.
  gc->runUnlocked([](void* w) { (*static_cast<std::remove_reference_t<Wait>*>(w))(); }, &wait);
}

DoActionsManager::~DoActionsManager() {
  if (thread_.isRunning()) stop();
}

void DoActionsManager::startThread() {
  if (thread_.isRunning()) return;
  threadKnown_.store(false);
  auto entry = [](void* self) {
    auto* manager = static_cast<DoActionsManager*>(self);
    manager->threadId_ = pthread_self();
    manager->threadKnown_.store(true);
    manager->threadMain();
    manager->endedEvent_.signal();
  };
  // Until the thread has recorded itself it runs no player code, so no call can come from it.
  thread_.start(entry, this);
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
        // A resume that finds no suspended script: the resumer is released, and the worker stays ready for
        // the next actions (ending here would leave the next run and the stop waiting for ever).
        handoffEvent_.signal();
        break;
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
  waitReleased([&] { handoffEvent_.wait(); });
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
    player->processActions();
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
  bool stopped = false;
  waitReleased([&] {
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
        stopped = true;
        return;
      }
      if (m.code == kResume && m.tag == tag) {
        value = m.value;
        return;
      }
    }
  });
  if (stopped) return false;
  if (tag == kDebuggerTag) clearDebuggerSuspension();
  return value != 0;
}

void DoActionsManager::resume(int32_t value, int32_t tag) {
  if (!threaded_) {
    setDebuggerHold(false);
    return;
  }
  post(kResume, value, tag);
  waitReleased([&] { handoffEvent_.wait(); });
}

bool DoActionsManager::isWorkerThread() const {
  return threaded_ && threadKnown_.load() && pthread_equal(threadId_, pthread_self());
}

void DoActionsManager::stop() {
  if (!thread_.isRunning()) return;
  // The worker may be inside the player (running actions, or suspended in them): it sees the stop once it
  // is back in its loop, which may need the collector.
  auto postAndWait = [this] {
    post(kStop, 0, 0);
    waitReleased([&] { stoppedEvent_.wait(); });
  };
  bool posted = false;
  QZgc::runEntry([&] {
    posted = true;
    postAndWait();
  });
  // An entry refused (the heap is aborting) still ends the thread: a thread left joinable would end the
  // process when the manager goes.
  if (!posted) postAndWait();
  // A thread that does not end in time is left to end alone (it no longer counts as this worker).
  if (endedEvent_.waitFor(std::chrono::milliseconds(kStopJoinLimitMs))) thread_.stop(kStopJoinLimitMs);
  threadKnown_.store(false);
}

}  // namespace coreplayer
