#include "net/rtmp/shared_object_connection.h"

namespace coreplayer {

namespace {
SharedObjectMessageHandlers& handlers() {
  static SharedObjectMessageHandlers h;
  return h;
}
}  // namespace

void setSharedObjectMessageHandlers(const SharedObjectMessageHandlers& h) {
  handlers() = h;
}

const SharedObjectMessageHandlers& sharedObjectMessageHandlers() {
  return handlers();
}

}  // namespace coreplayer
