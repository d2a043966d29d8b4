// The reference-counted base of every RTMFP library object. An object is created with one reference, which
// its creator owns; it is destroyed exactly when a release brings the count from 1 to 0. Nothing is
// synchronised: the library runs on one thread.
#pragma once

#include <cstdint>

namespace rtmfp {

class RefObject {
 public:
  RefObject() = default;
  virtual ~RefObject() = default;
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;

  void retain() { ++refCount_; }
  // Null when this release destroyed the object, the object otherwise. A count already at 0 or below is only
  // decremented (an over-release never destroys twice).
  RefObject* release();
  int32_t refCount() const { return refCount_; }

 private:
  int32_t refCount_ = 1;
};

// Null-tolerant forms; `retainObject` returns its argument.
RefObject* retainObject(RefObject* object);
void releaseObject(RefObject* object);
// `retainObject` as a list or set callback.
inline void retainRef(RefObject* object) {
  retainObject(object);
}

}  // namespace rtmfp
