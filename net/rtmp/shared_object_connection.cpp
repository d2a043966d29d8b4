#include "net/rtmp/shared_object_connection.h"

namespace coreplayer {

namespace {
SharedObjectMessageHandlers& handlers() {
  static SharedObjectMessageHandlers h;
  return h;
}
SharedObjectConnectionLookup& lookup() {
  static SharedObjectConnectionLookup l = nullptr;
  return l;
}
}  // namespace

void setSharedObjectConnectionLookup(SharedObjectConnectionLookup l) {
  lookup() = l;
}

SharedObjectConnection* sharedObjectConnectionOf(ScriptObject* netConnection) {
  return netConnection && lookup() ? lookup()(netConnection) : nullptr;
}

void setSharedObjectMessageHandlers(const SharedObjectMessageHandlers& h) {
  handlers() = h;
}

const SharedObjectMessageHandlers& sharedObjectMessageHandlers() {
  return handlers();
}

}  // namespace coreplayer
