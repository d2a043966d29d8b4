#include "diag/debugger/legacy/known_objects.h"

#include "vm/gc/gc.h"

namespace diag {

bool KnownObjects::gcTrace(QZgc::GC* gc, size_t) {
  for (const auto& [id, object] : byId_) gc->markItem(object);
  return false;
}

bool KnownObjects::add(uint64_t id, coreplayer::ScriptObject* object) {
  if (!object) return false;
  if (byId_.count(id)) return true;
  if (byId_.size() >= kMaxObjects) return false;
  byId_.emplace(id, object);
  return true;
}

coreplayer::ScriptObject* KnownObjects::find(uint64_t id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

void KnownObjects::remove(uint64_t id) {
  byId_.erase(id);
}

void KnownObjects::clear() {
  byId_.clear();
}

}  // namespace diag
