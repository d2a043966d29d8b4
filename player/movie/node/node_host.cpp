// The registry that leads from a collector to the node host attached to it, and the host's shared default
// rare-field record, kept alive by an exact root.
#include "player/movie/node/node_host.h"

#include <mutex>
#include <vector>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

struct Attachment {
  const QZgc::GC* gc;
  NodeHost* host;
};

// A handful of collectors at most (one per player); the lock covers players on other threads attaching while
// one looks up.
std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}
std::vector<Attachment>& registry() {
  static std::vector<Attachment> entries;
  return entries;
}

}  // namespace

NodeHost::NodeHost(QZgc::GC* gc) : gc_(gc), root_(gc, &sharedAux_) {
  sharedAux_ = SObject::createDefaultAux(gc);
  std::lock_guard<std::mutex> hold(registryLock());
  registry().push_back({gc, this});
}

NodeHost::~NodeHost() {
  std::lock_guard<std::mutex> hold(registryLock());
  auto& entries = registry();
  for (size_t i = 0; i < entries.size(); i++) {
    if (entries[i].host == this) {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
}

NodeHost* NodeHost::of(const void* p) {
  if (!p) return nullptr;
  const QZgc::GC* gc = QZgc::gcOf(p);
  std::lock_guard<std::mutex> hold(registryLock());
  // The most recent attachment wins, so that a host made for a collector after an earlier one went away is
  // found first.
  auto& entries = registry();
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i].gc == gc) return entries[i].host;
  return nullptr;
}

ScriptThread* NodeHost::scriptScopeTimeline(ScriptThread* timeline) {
  return timeline && timeline->legacyObject ? timeline : nullptr;
}

bool NodeHost::DefaultAuxRoot::gcTrace(QZgc::GC* gc, size_t cursor) {
  gc->markItem(reinterpret_cast<void*>(*slot_ & ~uintptr_t{7}));
  return false;
}

}  // namespace coreplayer
