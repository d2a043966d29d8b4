// The platform player's list of registered remote notifiers: the script notifiers that listen for a token,
// notifications or status, which the system's answers reach. An entry knows the list it is in; a list
// that goes first leaves its entries knowing none.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ios {

class RemoteNotifierRegistry;

struct RemoteNotifierEntry {
  RemoteNotifierRegistry* registry = nullptr;
};

class RemoteNotifierRegistry {
 public:
  // The list's first capacity; it then grows by half.
  static constexpr size_t kFirstCapacity = 128;

  RemoteNotifierRegistry() = default;
  ~RemoteNotifierRegistry() {
    for (RemoteNotifierEntry* entry : entries_) entry->registry = nullptr;
  }
  RemoteNotifierRegistry(const RemoteNotifierRegistry&) = delete;
  RemoteNotifierRegistry& operator=(const RemoteNotifierRegistry&) = delete;

  void add(RemoteNotifierEntry* entry) {
    if (entries_.size() == entries_.capacity())
      entries_.reserve(entries_.empty() ? kFirstCapacity : entries_.capacity() + entries_.capacity() / 2);
    entries_.push_back(entry);
  }
  // The first equal entry leaves; the rest keep their order.
  void remove(RemoteNotifierEntry* entry) {
    auto found = std::find(entries_.begin(), entries_.end(), entry);
    if (found != entries_.end()) entries_.erase(found);
  }
  bool contains(const RemoteNotifierEntry* entry) const {
    return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
  }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<RemoteNotifierEntry*> entries_;
};

}  // namespace ios
