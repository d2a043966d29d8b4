// The notification centre: observers register for a name (and optionally one sender) with a callback;
// a post calls every matching observer synchronously on the posting thread, in the order they registered.
// An observer removed while a post is under way (also by an earlier callback of that post) is not called.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace host::ui {

using UserInfo = std::map<std::string, std::string>;

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by address only
  UserInfo userInfo;
};

using ObserverToken = uint64_t;

class NotificationCenter {
 public:
  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  // `observer` is the key that `removeObserver(observer)` removes by (usually the registering object);
  // `object` null observes every sender. Any thread.
  ObserverToken addObserver(const void* observer, std::string name,
                            std::function<void(const Notification&)> callback, const void* object = nullptr);
  void removeObserver(ObserverToken token);
  // Every registration of `observer`, or only those for `name`.
  void removeObserver(const void* observer);
  void removeObserver(const void* observer, std::string_view name);

  void post(std::string name, const void* object = nullptr, UserInfo userInfo = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::ui
