// The game-center service's result objects: reference-counted records (a new object holds one reference,
// retain adds one, release drops one and deletes at zero), an array that retains its elements, and `Ref`,
// which holds one reference for a scope or a captured completion.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host::gamecenter {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<int32_t> refs_{1};
};

// One reference to an object (or none).
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over the reference of a new object.
  static Ref adopt(T* object) {
    Ref r;
    r.p_ = object;
    return r;
  }
  // Adds a reference of its own.
  explicit Ref(T* object) : p_(object) {
    if (p_) p_->retain();
  }
  Ref(const Ref& other) : Ref(other.p_) {}
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands the reference to the caller.
  T* leak() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}

// An error of the service: a code in its domain.
struct Error {
  int32_t code = 0;
  std::string message;
};

// A text element of an array (leaderboard categories).
class Text final : public Object {
 public:
  explicit Text(std::string v) : value(std::move(v)) {}
  const std::string value;
};

class Array final : public Object {
 public:
  Array() = default;
  void add(Object* element) {
    element->retain();
    items_.push_back(element);
  }
  size_t count() const { return items_.size(); }
  Object* at(size_t i) const { return items_[i]; }

 private:
  ~Array() override {
    for (Object* o : items_) o->release();
  }
  std::vector<Object*> items_;
};

class Player final : public Object {
 public:
  Player(std::string id, std::string a, bool friendFlag)
      : playerID(std::move(id)), alias(std::move(a)), isFriend(friendFlag) {}
  const std::string playerID;
  const std::string alias;
  const bool isFriend;
};

class Score final : public Object {
 public:
  int64_t value = 0;
  std::string formattedValue;
  uint64_t context = 0;
  int64_t rank = 0;
  double date = 0;  // seconds since 1970
  std::string playerID;
  std::string category;
};

class AchievementDescription final : public Object {
 public:
  std::string identifier;
  std::string title;
  bool isHidden = false;
  int32_t maximumPoints = 0;
  std::string achievedDescription;
  std::string unachievedDescription;
};

class Achievement final : public Object {
 public:
  explicit Achievement(std::string id) : identifier(std::move(id)) {}
  const std::string identifier;
  double percentComplete = 0;
};

// An image: its size in points and, when it has one, its bitmap (pixel bytes with their layout).
class Image final : public Object {
 public:
  double width = 0;
  double height = 0;
  bool hasBitmap = false;
  int32_t alphaInfo = 0;  // 0 none, 1-4 with alpha, 5-6 none with a skipped byte
  uint32_t bitsPerPixel = 32;
  size_t bytesPerRow = 0;
  uint32_t pixelWidth = 0;
  uint32_t pixelHeight = 0;
  std::vector<uint8_t> pixels;
};

class Data final : public Object {
 public:
  explicit Data(std::vector<uint8_t> b) : bytes(std::move(b)) {}
  const std::vector<uint8_t> bytes;
};

class Invite final : public Object {
 public:
  explicit Invite(std::string from) : inviter(std::move(from)) {}
  const std::string inviter;
};

class Match;
class VoiceChat final : public Object {
 public:
  explicit VoiceChat(std::string n) : name(std::move(n)) {}
  const std::string name;
  bool started = false;
  bool active = false;
};

}  // namespace host::gamecenter
