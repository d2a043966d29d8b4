// Counting of `RefObject`.
#include "net/p2p/rtmfp/ref_object.h"

namespace rtmfp {

RefObject* RefObject::release() {
  int32_t was = refCount_--;
  if (was == 1) {
    delete this;
    return nullptr;
  }
  return this;
}

RefObject* retainObject(RefObject* object) {
  if (object) object->retain();
  return object;
}

void releaseObject(RefObject* object) {
  if (object) object->release();
}

}  // namespace rtmfp
