// Observer registrations and synchronous delivery. A post copies the matching registrations and calls them
// outside the lock, so callbacks may add and remove observers or post again; each registration carries its
// own "still registered" flag, checked just before its call.
#include "platform/host/ui/notification_center.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace host::ui {

struct NotificationCenter::Impl {
  struct Registration {
    ObserverToken token;
    const void* observer;
    std::string name;
    const void* object;
    std::function<void(const Notification&)> callback;
    std::atomic<bool> registered{true};
  };

  template <typename Pred>
  void removeIf(Pred pred) {
    std::lock_guard<std::mutex> guard(mutex);
    auto end = std::remove_if(registrations.begin(), registrations.end(), [&](const auto& r) {
      if (!pred(*r)) return false;
      r->registered.store(false, std::memory_order_release);
      return true;
    });
    registrations.erase(end, registrations.end());
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<Registration>> registrations;
  ObserverToken nextToken = 1;
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers may still remove themselves from static destructors.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

ObserverToken NotificationCenter::addObserver(const void* observer, std::string name,
                                              std::function<void(const Notification&)> callback,
                                              const void* object) {
  auto r = std::make_shared<Impl::Registration>();
  r->observer = observer;
  r->name = std::move(name);
  r->object = object;
  r->callback = std::move(callback);
  std::lock_guard<std::mutex> guard(impl_->mutex);
  r->token = impl_->nextToken++;
  impl_->registrations.push_back(r);
  return r->token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
  impl_->removeIf([&](const Impl::Registration& r) { return r.token == token; });
}

void NotificationCenter::removeObserver(const void* observer) {
  impl_->removeIf([&](const Impl::Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name) {
  impl_->removeIf([&](const Impl::Registration& r) { return r.observer == observer && r.name == name; });
}

void NotificationCenter::post(std::string name, const void* object, UserInfo userInfo) {
  Notification note{std::move(name), object, std::move(userInfo)};
  std::vector<std::shared_ptr<Impl::Registration>> matching;
  {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    for (const auto& r : impl_->registrations) {
      if (r->name == note.name && (!r->object || r->object == object)) matching.push_back(r);
    }
  }
  for (const auto& r : matching) {
    if (r->registered.load(std::memory_order_acquire) && r->callback) r->callback(note);
  }
}

}  // namespace host::ui
