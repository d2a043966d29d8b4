// The legacy script objects a player started for debugging has made, oldest first, for the greeting of a
// tool that connects later. The list never keeps an object alive: each object it holds carries a mark, and
// a marked object that is destroyed (or finalised by the sweep) is taken off through its collector's host,
// so the list is never longer than the number of live objects it was given. Only addresses are kept here;
// nothing reads an object.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace coreplayer {
class ScriptObject;
}

namespace diag {

class LegacyObjectList {
 public:
  struct Entry {
    coreplayer::ScriptObject* object = nullptr;
    uint64_t serial = 0;
  };

  // A live object joins once and is marked; a destroyed one does not join.
  void add(coreplayer::ScriptObject* object);
  // The object leaves; nothing for one that is not listed. Called from inside the sweep too, so it only
  // forgets the address.
  void remove(coreplayer::ScriptObject* object);
  bool contains(coreplayer::ScriptObject* object) const { return serials_.count(object) != 0; }
  size_t count() const { return serials_.size(); }
  // The listed objects, oldest first. Code run while they are walked may make or destroy objects: an entry
  // still names its object only while `stillListed` answers true for it.
  std::vector<Entry> oldestFirst() const;
  bool stillListed(const Entry& entry) const;

 private:
  std::unordered_map<coreplayer::ScriptObject*, uint64_t> serials_;
  uint64_t nextSerial_ = 1;
};

}  // namespace diag
