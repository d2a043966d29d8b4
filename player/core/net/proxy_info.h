// ProxyInfo and ProxyAttribute: one entry of the proxy discovery's answers and its chain of extra name/value
// pairs. The discovery lives only for one connection attempt, so the connection keeps a deep copy of the
// entry it chose: the copy owns its own texts and pairs and is never linked into a list.
//
// Entries and pairs are plain blocks of the system allocator (zero-filled); `delete` is their deleting
// destructor. An entry owns its attribute chain; it does not own `next`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

class ProxyAttribute {
 public:
  ProxyAttribute() = default;
  // Copies this pair and the whole rest of its chain, in order.
  ProxyAttribute(const ProxyAttribute& other);
  ProxyAttribute& operator=(const ProxyAttribute&) = delete;
  // Frees the name and value only; the owning entry frees the rest of the chain.
  virtual ~ProxyAttribute() = default;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  VexilString name;
  VexilString value;
  ProxyAttribute* next = nullptr;
};

class ProxyInfo {
 public:
  static constexpr uint32_t kNoPort = 0xFFFFFFFFu;

  ProxyInfo() = default;
  // A deep copy: own proxy text, own attribute chain, and a null `next` whatever the source's link was.
  ProxyInfo(const ProxyInfo& other);
  ProxyInfo& operator=(const ProxyInfo&) = delete;
  // Frees the attribute chain pair by pair, then the proxy text; never follows `next`.
  virtual ~ProxyInfo();

  static void* operator new(size_t size);
  static void operator delete(void* p);

  VexilString proxy;
  uint32_t port = kNoPort;
  int32_t timestamp = 0;
  int32_t wait = 0;
  int32_t affinity = 0;
  ProxyAttribute* attributes = nullptr;
  ProxyInfo* next = nullptr;
};

// Whether connection attempts ask the network for proxy entries at all. Off unless the embedder turns it
// on: answering the discovery query lets any host on the local network steer the player's connections.
class ProxyDiscoveryPolicy {
 public:
  static bool enabled() { return enabled_.load(std::memory_order_relaxed); }
  static void setEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }

 private:
  static std::atomic<bool> enabled_;
};

}  // namespace coreplayer
