// Asynchronous requests and the messages they post back to the player thread.
//
// Work that finishes on other threads (URL streams, sockets, file streams, decoders) is an object derived
// from `NetworkASync`. Each request gets a process-wide sequence number and is registered in the process-wide
// registry `ASyncManager`; its worker posts `NetworkASyncMessageImpl`s to the player's message queue, and the
// player thread delivers each one, inside the entry guard, only while the request is still registered and
// not cancelled. The registry deletes a request only when both its worker and its player have let go of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/core/util/scoped_lock.h"

namespace coreplayer {

class CorePlayer;
class NetworkASync;
class ScriptPlayer;

// A message posted back to the player thread. `handle` runs there with the live request; `release` frees it.
class NetworkASyncMessageImpl {
 public:
  virtual ~NetworkASyncMessageImpl() = default;
  virtual void handle(NetworkASync* request) = 0;
  virtual void release() { delete this; }

  NetworkASyncMessageImpl* next = nullptr;
  int64_t id = 0;  // the request's id, stamped when posted
};

// The player's queue of posted messages; guarded by the player's `asyncLock`.
struct MessageQueue {
  NetworkASyncMessageImpl* head = nullptr;
  NetworkASyncMessageImpl* tail = nullptr;
  bool draining = false;
};

// What the registry asks of a stream's listener and its provider (the URL stream loader's side).
class StreamListener {
 public:
  virtual ~StreamListener() = default;
  virtual void close() = 0;
  virtual bool survivesReset() const { return false; }
  virtual ScriptPlayer* movie() const { return nullptr; }
};
class StreamProvider {
 public:
  virtual ~StreamProvider() = default;
  virtual StreamListener* streamListener() = 0;
  virtual void playerClosing(int32_t reason) {}
};
class SocketInterface {
 public:
  virtual ~SocketInterface() = default;
  virtual void setSocketState(int32_t state, int32_t flag) = 0;
};

class ASyncManager;

class NetworkASync {
 public:
  // `player` must be non-null: the registry is reached through it.
  explicit NetworkASync(CorePlayer* player);
  virtual ~NetworkASync() = default;
  NetworkASync(const NetworkASync&) = delete;
  NetworkASync& operator=(const NetworkASync&) = delete;

  bool isReadyToDelete() const { return threadDone.load() && cancelled.load(); }
  virtual void onCancel() {}
  virtual StreamProvider* getProvider() { return nullptr; }
  virtual SocketInterface* getSocketInterface() { return nullptr; }
  // Asked of running requests (threadDone false) when their player closes.
  virtual void abort() {}
  // Blocks up to `remainingMs` for a waitable worker of a closing player.
  virtual void waitForCompletion(int32_t remainingMs, int32_t timeoutMs) {}

  // Marks the request cancelled and runs the cancel hook.
  void cancelAndRelease();
  // Posts a message to `target` (the request's player when null); released at once when the request is
  // cancelled or has no live player. Any thread.
  void postMessage(NetworkASyncMessageImpl* message, CorePlayer* target = nullptr);
  // Posts through the request registered under `id` when it is still live; else releases the message. For
  // worker code that holds only an id, or a pointer that may already be deleted.
  static void postMessageIfAlive(NetworkASyncMessageImpl* message, CorePlayer* player, int64_t id);

  ScriptPlayer* scriptPlayer() const {
    return reinterpret_cast<ScriptPlayer*>(hiddenScriptPlayer ^ kHideBit);
  }
  void setScriptPlayer(ScriptPlayer* movie) {
    hiddenScriptPlayer = reinterpret_cast<uintptr_t>(movie) ^ kHideBit;
  }

  // Read across threads: the worker writes `threadDone`, the player `cancelled`.
  std::atomic<bool> threadDone{true};
  std::atomic<bool> cancelled{false};
  int64_t id = 0;
  NetworkASync* next = nullptr;
  std::atomic<CorePlayer*> player{nullptr};
  bool hasPlayer = false;
  ASyncManager* const registry;

 private:
  // The movie pointer is kept with its top bit inverted so the collector's conservative scan does not see it.
  static constexpr uintptr_t kHideBit = uintptr_t{1} << (sizeof(uintptr_t) * 8 - 1);
  uintptr_t hiddenScriptPlayer = kHideBit;
};

// The process-wide registry of requests, newest first. Its lock is recursive: cancel hooks may take it again.
class ASyncManager {
 public:
  ASyncManager();
  // Deletes every request that is ready to go.
  ~ASyncManager();
  ASyncManager(const ASyncManager&) = delete;
  ASyncManager& operator=(const ASyncManager&) = delete;

  // The registry of the process.
  static ASyncManager& instance();

  // Links a new request in and gives it the next id.
  void add(NetworkASync* request);
  // The live request with the id; null when absent or cancelled.
  NetworkASync* findById(int64_t id);
  // The request with the id when it is cancelled; else null.
  NetworkASync* findCancelledById(int64_t id);
  bool hasRequestOf(CorePlayer* player);
  // Deletes the requests that are ready to delete and belong to `player` (any, when null) or to no player;
  // tells the providers of requests of closing players that their player closes.
  void purge(CorePlayer* player);
  // Cancels every request (process teardown).
  void cancelAll();
  // Cancels the requests of a closing player, waits (at most 60 s) for running workers, then purges.
  void closePlayer(CorePlayer* player);
  // Closes the streams loading into `movie`; with `byMovie`, also the sockets opened by it.
  void cancelForMovie(ScriptPlayer* movie, bool byMovie);
  // Closes the streams of the player that do not survive a reset of its movies.
  void resetPlayerStreams(CorePlayer* player);

  // A locked walk over the requests of one player (every request when null).
  class Iterator {
   public:
    Iterator(ASyncManager& manager, CorePlayer* filter);
    ~Iterator();
    NetworkASync* next();

   private:
    ASyncManager& manager_;
    CorePlayer* filter_;
    NetworkASync* at_;
  };

  PlatformCriticalSection lock;

 private:
  NetworkASync* head_ = nullptr;
  int64_t counter_ = 0;  // 64 bits: ids are never reused while the process lives
};

// The registry as the player reaches it.
inline ASyncManager& asyncRegistry() {
  return ASyncManager::instance();
}

}  // namespace coreplayer
