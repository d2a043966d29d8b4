// Deep copies of proxy entries and their attribute chains. The chain is copied in a loop rather than by
// recursion: its length is set by a network response.
#include "player/core/net/proxy_info.h"

#include "vm/gc/fixed_malloc.h"

namespace coreplayer {

std::atomic<bool> ProxyDiscoveryPolicy::enabled_{false};

void* ProxyAttribute::operator new(size_t size) {
  return QZgc::systemAlloc(size, 1);
}
void ProxyAttribute::operator delete(void* p) {
  QZgc::systemFree(p);
}
void* ProxyInfo::operator new(size_t size) {
  return QZgc::systemAlloc(size, 1);
}
void ProxyInfo::operator delete(void* p) {
  QZgc::systemFree(p);
}

namespace {

// A copy of one pair's name and value, without its link.
ProxyAttribute* copyPair(const ProxyAttribute& source) {
  auto* pair = new ProxyAttribute;
  pair->name = source.name;
  pair->value = source.value;
  return pair;
}

}  // namespace

ProxyAttribute::ProxyAttribute(const ProxyAttribute& other) : name(other.name), value(other.value) {
  ProxyAttribute* tail = this;
  for (const ProxyAttribute* p = other.next; p; p = p->next) {
    tail->next = copyPair(*p);
    tail = tail->next;
  }
}

ProxyInfo::ProxyInfo(const ProxyInfo& other)
    : proxy(other.proxy),
      port(other.port),
      timestamp(other.timestamp),
      wait(other.wait),
      affinity(other.affinity),
      attributes(other.attributes ? new ProxyAttribute(*other.attributes) : nullptr),
      next(nullptr) {}

ProxyInfo::~ProxyInfo() {
  // Pair by pair from the first, each unlinked before it goes.
  while (ProxyAttribute* first = attributes) {
    attributes = first->next;
    delete first;
  }
  proxy.clear();
}

}  // namespace coreplayer
