#include "player/core/player/async_messages.h"

#include <chrono>
#include <thread>
#include <vector>

#include "player/core/player/core_player.h"

namespace coreplayer {

// ---- NetworkASync

NetworkASync::NetworkASync(CorePlayer* owner) : registry(&asyncRegistry()) {
  player.store(owner);
  hasPlayer = owner != nullptr;
  registry->add(this);
}

void NetworkASync::cancelAndRelease() {
  cancelled.store(true);
  onCancel();
}

void NetworkASync::postMessage(NetworkASyncMessageImpl* message, CorePlayer* target) {
  if (!message) return;
  if (!target) target = player.load();
  // The liveness test and the post happen under the registry's lock. A closing player leaves the live list
  // and then takes that lock (`stopTakingPosts`) before anything of it goes, so a post that found it live
  // has finished by then, and every later post finds it gone: none reaches a player being destroyed.
  CriticalSectionLock hold(registry->lock);
  // A cancelled request, or one whose player is gone, delivers nothing: the message is freed here, and the
  // player is never touched.
  if (cancelled.load() || !target || !PlatformGlobals::isLivePlayer(target)) {
    message->release();
    return;
  }
  message->next = nullptr;
  message->id = id;
  target->postAsyncMessage(message);
}

void NetworkASync::postMessageIfAlive(NetworkASyncMessageImpl* message, CorePlayer* player, int64_t id) {
  ASyncManager& manager = asyncRegistry();
  CriticalSectionLock hold(manager.lock);
  if (NetworkASync* request = manager.findById(id)) {
    request->postMessage(message);
  } else if (message) {
    message->release();
  }
}

// ---- ASyncManager

ASyncManager::ASyncManager() {
  lock.init();
}

ASyncManager::~ASyncManager() {
  purge(nullptr);
  lock.destroy();
}

ASyncManager& ASyncManager::instance() {
  static ASyncManager manager;
  return manager;
}

void ASyncManager::add(NetworkASync* request) {
  CriticalSectionLock hold(lock);
  request->id = ++counter_;
  request->next = head_;
  head_ = request;
}

NetworkASync* ASyncManager::findById(int64_t id) {
  CriticalSectionLock hold(lock);
  for (NetworkASync* r = head_; r; r = r->next) {
    if (r->id == id) return r->cancelled.load() ? nullptr : r;
  }
  return nullptr;
}

NetworkASync* ASyncManager::findCancelledById(int64_t id) {
  CriticalSectionLock hold(lock);
  for (NetworkASync* r = head_; r; r = r->next) {
    if (r->id == id) return r->cancelled.load() ? r : nullptr;
  }
  return nullptr;
}

bool ASyncManager::hasRequestOf(CorePlayer* player) {
  CriticalSectionLock hold(lock);
  for (NetworkASync* r = head_; r; r = r->next) {
    if (r->player.load() == player) return true;
  }
  return false;
}

namespace {

bool playerIsClosing(CorePlayer* p) {
  if (p->shuttingDown || p->closed) return true;
  QZgc::GCHeap* heap = QZgc::GCHeap::instance();
  return heap && heap->status() == QZgc::kMemoryAborting;
}

void closeListenerOf(NetworkASync* r) {
  if (StreamProvider* provider = r->getProvider()) {
    if (StreamListener* listener = provider->streamListener()) listener->close();
  }
}

}  // namespace

void ASyncManager::purge(CorePlayer* player) {
  CriticalSectionLock hold(lock);
  NetworkASync** link = &head_;
  while (NetworkASync* r = *link) {
    CorePlayer* owner = r->player.load();
    if (r->isReadyToDelete() && (!r->hasPlayer || !owner || !player || owner == player)) {
      *link = r->next;
      delete r;
      continue;
    }
    // Only the purging player's own requests hear of its closing: another player of the family (a script
    // worker's) runs on a thread of its own, whose purges serve its requests.
    if (r->hasPlayer && owner && (!player || owner == player) && playerIsClosing(owner)) {
      if (StreamProvider* provider = r->getProvider()) provider->playerClosing(0);
    }
    link = &r->next;
  }
}

void ASyncManager::cancelAll() {
  CriticalSectionLock hold(lock);
  for (NetworkASync* r = head_; r;) {
    NetworkASync* successor = r->next;
    r->cancelAndRelease();
    r = successor;
  }
}

void ASyncManager::closePlayer(CorePlayer* p) {
  // The walks collect the player's requests under the lock; the hooks run outside it, so a worker that posts
  // (taking the lock) while we wait for it cannot deadlock. Only this thread removes requests, so the
  // collected pointers stay valid until the purge at the end.
  auto requestsOf = [&] {
    std::vector<NetworkASync*> list;
    CriticalSectionLock hold(lock);
    for (NetworkASync* r = head_; r; r = r->next) {
      if (r->player.load() == p) list.push_back(r);
    }
    return list;
  };
  bool busy = false;
  for (NetworkASync* r : requestsOf()) {
    if (!r->threadDone.load()) {
      r->abort();
      busy = true;
    }
  }
  if (p) p->purgeAsyncMessages();
  if (!busy) {
    for (NetworkASync* r : requestsOf()) {
      if (r->cancelled.load()) continue;
      closeListenerOf(r);
      r->cancelAndRelease();
    }
  } else {
    const int32_t deadline = p->currentTimeMs() + 60000;
    int32_t remaining = 60000;
    while (remaining >= 1) {
      bool passBusy = false;
      for (NetworkASync* r : requestsOf()) {
        if (!r->cancelled.load()) {
          closeListenerOf(r);
          r->cancelAndRelease();
          r->player.store(nullptr);
        }
        if (!r->threadDone.load()) {
          r->waitForCompletion(remaining, 60000);
          passBusy = true;
        }
      }
      if (!passBusy) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      remaining = deadline - p->currentTimeMs();
    }
  }
  purge(p);
}

void ASyncManager::cancelForMovie(ScriptPlayer* movie, bool byMovie) {
  struct Record {
    StreamProvider* provider;
    SocketInterface* socket;
  };
  std::vector<Record> records;
  {
    CriticalSectionLock hold(lock);
    for (NetworkASync* r = head_; r; r = r->next) {
      StreamProvider* provider = r->getProvider();
      StreamListener* listener = provider ? provider->streamListener() : nullptr;
      bool match = (listener && listener->movie() == movie) || (byMovie && r->scriptPlayer() == movie);
      if (match) records.push_back({provider, r->getSocketInterface()});
    }
  }
  // Closing may cancel and unlink requests: outside the lock.
  for (const Record& rec : records) {
    if (rec.provider) {
      if (StreamListener* listener = rec.provider->streamListener()) listener->close();
    } else if (byMovie && rec.socket) {
      rec.socket->setSocketState(0, 0);
    }
  }
}

void ASyncManager::resetPlayerStreams(CorePlayer* player) {
  Iterator it(*this, player);
  while (NetworkASync* r = it.next()) {
    StreamProvider* provider = r->getProvider();
    StreamListener* listener = provider ? provider->streamListener() : nullptr;
    if (listener && !listener->survivesReset()) listener->close();
  }
}

ASyncManager::Iterator::Iterator(ASyncManager& manager, CorePlayer* filter)
    : manager_(manager), filter_(filter), at_(nullptr) {
  manager_.lock.lock();
  at_ = manager_.head_;
}

ASyncManager::Iterator::~Iterator() {
  manager_.lock.unlock();
}

NetworkASync* ASyncManager::Iterator::next() {
  while (at_) {
    NetworkASync* r = at_;
    at_ = r->next;
    if (!filter_ || r->player.load() == filter_) return r;
  }
  return nullptr;
}

// ---- the player's message queue

void CorePlayer::postAsyncMessage(NetworkASyncMessageImpl* message) {
  // Once queued, the message belongs to the main thread, which may deliver and free it at once.
  const int64_t id = message->id;
  bool wasEmpty;
  {
    CriticalSectionLock hold(asyncLock);
    message->next = nullptr;
    wasEmpty = asyncMessages.head == nullptr;
    if (asyncMessages.tail) {
      asyncMessages.tail->next = message;
    } else {
      asyncMessages.head = message;
    }
    asyncMessages.tail = message;
  }
  // Only the message that made the queue non-empty wakes the main thread; later ones ride on that wake-up.
  if (wasEmpty && asyncRegistry().findById(id)) wakeMainThread();
}

void CorePlayer::processAsyncMessages(int32_t budgetMs) {
  if (playStepDepth > 0) return;
  drainAsyncMessages(budgetMs);
}

void CorePlayer::drainAsyncMessages(int32_t budgetMs) {
  // A file worker that started while the player was paused asked for this resume (lifecycle.cpp).
  if (resumeFromPauseRequested_.exchange(false, std::memory_order_acq_rel) && !enter([this] { resume(); }))
    return;
  ASyncManager& registry = asyncRegistry();
  const int32_t start = currentTimeMs();
  int32_t elapsed = 0;
  bool first = true;
  for (;;) {
    NetworkASyncMessageImpl* message;
    {
      CriticalSectionLock holdRegistry(registry.lock);
      CriticalSectionLock holdQueue(asyncLock);
      // A drain further up the stack (a delivered message that called back into the player) owns the queue.
      if (first && asyncMessages.draining) return;
      asyncMessages.draining = true;
      message = asyncMessages.head;
      if (!message || elapsed > budgetMs) {
        if (message && registry.hasRequestOf(this)) wakeMainThread();
        asyncMessages.draining = false;
        return;
      }
      asyncMessages.head = message->next;
      if (!asyncMessages.head) asyncMessages.tail = nullptr;
      message->next = nullptr;
    }
    if (NetworkASync* request = registry.findById(message->id)) {
      if (isCloseRequested()) {
        message->release();
        asyncMessages.draining = false;
        closeProtected();
        return;
      }
      const bool delivered = enter([&] { message->handle(request); });
      if (!PlatformGlobals::isLivePlayer(this)) {
        message->release();
        return;
      }
      if (!delivered) {
        // The entry refused (an abort is pending) or ended in a fatal unwind: the drain stops here, and the
        // messages behind this one wait for the next drain.
        message->release();
        CriticalSectionLock holdQueue(asyncLock);
        asyncMessages.draining = false;
        return;
      }
    }
    message->release();
    elapsed = currentTimeMs() - start;
    first = false;
  }
}

void CorePlayer::purgeAsyncMessages() {
  ASyncManager& registry = asyncRegistry();
  CriticalSectionLock holdRegistry(registry.lock);
  CriticalSectionLock holdQueue(asyncLock);
  bool wasDraining = asyncMessages.draining;
  asyncMessages.draining = true;
  NetworkASyncMessageImpl* m = asyncMessages.head;
  asyncMessages.head = asyncMessages.tail = nullptr;
  while (m) {
    NetworkASyncMessageImpl* following = m->next;
    NetworkASync* request = registry.findById(m->id);
    if (request && request->player.load() != this && !request->isReadyToDelete()) {
      m->next = nullptr;
      if (asyncMessages.tail) {
        asyncMessages.tail->next = m;
      } else {
        asyncMessages.head = m;
      }
      asyncMessages.tail = m;
    } else {
      m->release();
    }
    m = following;
  }
  asyncMessages.draining = wasDraining;
}

void CorePlayer::stopTakingPosts() {
  PlatformGlobals::removeLivePlayer(this);
  // A post that found the player live holds the registry's lock until its message is queued (and the main
  // thread woken): once the lock was held here, none is under way, and every later one finds the player gone.
  CriticalSectionLock hold(asyncRegistry().lock);
}

void CorePlayer::releaseQueuedMessages() {
  if (!asyncLock.initialised()) return;  // a player stopped before its queue existed posted nothing
  NetworkASyncMessageImpl* m;
  {
    CriticalSectionLock holdRegistry(asyncRegistry().lock);
    CriticalSectionLock holdQueue(asyncLock);
    m = asyncMessages.head;
    asyncMessages.head = asyncMessages.tail = nullptr;
  }
  while (m) {
    NetworkASyncMessageImpl* following = m->next;
    m->release();
    m = following;
  }
}

void CorePlayer::requestQuit(bool flag) {
  quitRequested = flag;
}

}  // namespace coreplayer

namespace coreplayer {

void PlatformGlobals::removeAsyncRequests(CorePlayer* player) {
  asyncRegistry().closePlayer(player);
}
void PlatformGlobals::purgeAsyncRequests(CorePlayer* player) {
  asyncRegistry().purge(player);
}

}  // namespace coreplayer

namespace coreplayer {

void PlayerParts::drainAsyncMessages(CorePlayer* p, int32_t budgetMs) {
  p->drainAsyncMessages(budgetMs);
}

}  // namespace coreplayer
