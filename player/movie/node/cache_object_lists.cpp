// The display list's cache-as-bitmap object lists (see cache_object_lists.h).
#include "player/movie/node/cache_object_lists.h"

#include <algorithm>

namespace coreplayer {

void CacheObjectLists::add(int list, QZgc::RCObject* object) {
  if (!valid(list) || !object) return;
  std::vector<QZgc::RCObject*>& e = entries_[list];
  e.push_back(object);
  length_[list].set(static_cast<int32_t>(e.size()));
}

void CacheObjectLists::remove(int list, QZgc::RCObject* object) {
  if (!valid(list)) return;
  std::vector<QZgc::RCObject*>& e = entries_[list];
  auto it = std::find(e.rbegin(), e.rend(), object);
  if (it == e.rend()) return;
  e.erase(std::next(it).base());
  length_[list].set(static_cast<int32_t>(e.size()));
}

int32_t CacheObjectLists::size(int list) const {
  if (!valid(list)) return 0;
  const int32_t n = length_[list].get();
  if (n != static_cast<int32_t>(entries_[list].size())) raiseMemoryFault();
  return n;
}

QZgc::RCObject* CacheObjectLists::last(int list) const {
  const int32_t n = size(list);
  return n > 0 ? entries_[list][size_t(n) - 1] : nullptr;
}

}  // namespace coreplayer
