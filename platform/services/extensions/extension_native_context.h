// ExtensionNativeContext: the record behind a VREContext, one per extension context. It is an asynchronous
// request of the player (so status events posted for it cross to the player thread through the player's
// message queue and are released undelivered once the request is cancelled), a root on the core's
// collector (over the weak reference to its context object) and an entry of the process-wide
// ExtensionContextRegistry, which is what other threads search before they post. Dispose cancels the
// request and leaves the registry; the request sweep deletes the record afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/player/async_messages.h"
#include "vm/gc/gc_root.h"

namespace QZgc {
class GCWeakRef;
}

namespace coreplayer {

class ExtensionContextObject;

class ExtensionNativeContext : public NetworkASync, public QZgc::GCRoot {
 public:
  // Registers the record; the player must be live.
  ExtensionNativeContext(ExtensionContextObject* context, CorePlayer* player, QZgc::GC* gc);
  // Tells the context the record is gone and leaves the registry.
  ~ExtensionNativeContext() override;

  // The context object, or null once it was collected (player thread).
  ExtensionContextObject* contextObject();
  // Marks the record disposed, leaves the registry and cancels the request: messages still queued for it
  // are released undelivered, and the sweep may delete it.
  void retire();
  bool isDisposed() const { return disposed_.load(); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  std::atomic<uint8_t> disposed_{0};
  QZgc::GCWeakRef* weakContext_;
};

// The live records, for finding a VREContext from any thread.
class ExtensionContextRegistry {
 public:
  static void insert(ExtensionNativeContext* record);
  static void remove(ExtensionNativeContext* record);
  // Under the registry lock: whether the record is live, and then its player and request id.
  static bool lookup(const void* record, CorePlayer** player, int64_t* id);
  // Player thread: the context object of a live record whose object still exists.
  static ExtensionContextObject* findContext(const void* record);
};

// A "status" event for a context, posted from any thread with copies of its code and level.
class ExtensionStatusEventMessage : public NetworkASyncMessageImpl {
 public:
  ExtensionStatusEventMessage(const char* code, size_t codeLength, const char* level, size_t levelLength)
      : code_(code, codeLength), level_(level, levelLength) {}
  void handle(NetworkASync* request) override;

 private:
  std::string code_;
  std::string level_;
};

}  // namespace coreplayer
