// The legacy script objects the debugging tool was told of, by the id it knows them under: only these may
// be named back. The table is an exact collector root, so a known object stays alive (and its id valid)
// until the table is cleared; it holds at most kMaxObjects, past which objects are not remembered.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vm/gc/gc_root.h"

namespace coreplayer {
class ScriptObject;
}

namespace diag {

class KnownObjects : public QZgc::GCRoot {
 public:
  static constexpr size_t kMaxObjects = 65536;

  explicit KnownObjects(QZgc::GC* gc) : GCRoot(gc, true) {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // False when the table is full (the object is then not known).
  bool add(uint64_t id, coreplayer::ScriptObject* object);
  coreplayer::ScriptObject* find(uint64_t id) const;
  void remove(uint64_t id);
  void clear();
  size_t count() const { return byId_.size(); }
  std::vector<std::pair<uint64_t, coreplayer::ScriptObject*>> entries() const {
    return {byId_.begin(), byId_.end()};
  }

 private:
  std::unordered_map<uint64_t, coreplayer::ScriptObject*> byId_;
};

}  // namespace diag
