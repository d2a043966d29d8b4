#include "diag/debugger/legacy/legacy_object_list.h"

#include <algorithm>

#include "legacy/object/script_object.h"

namespace diag {

void LegacyObjectList::add(coreplayer::ScriptObject* object) {
  if (!object || object->isDestroyed()) return;
  if (object->listedByDebugger() && contains(object)) return;
  // An address the list still holds belonged to an object whose end it was not told of (its collector had
  // no host left): the new object takes the entry over.
  serials_[object] = nextSerial_++;
  object->setListedByDebugger(true);
}

void LegacyObjectList::remove(coreplayer::ScriptObject* object) {
  serials_.erase(object);
}

std::vector<LegacyObjectList::Entry> LegacyObjectList::oldestFirst() const {
  std::vector<Entry> entries;
  entries.reserve(serials_.size());
  for (const auto& [object, serial] : serials_) entries.push_back({object, serial});
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.serial < b.serial; });
  return entries;
}

bool LegacyObjectList::stillListed(const Entry& entry) const {
  auto it = serials_.find(entry.object);
  return it != serials_.end() && it->second == entry.serial;
}

}  // namespace diag
