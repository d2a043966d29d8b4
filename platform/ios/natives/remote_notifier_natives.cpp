// The natives of vexil.notifications::RemoteNotifier and RemoteNotifierSubscribeOptions: the listener hooks
// that keep a notifier in the platform player's registry while it listens for a token, notifications or
// status, the subscription through the platform player, and the options' styles.
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "platform/ios/natives/remote_notifier_objects.h"
#include "platform/ios/player/ct_player.h"
#include "player/core/avm/player_avm_core.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

ios::CTPlayer* platformPlayerOf(korvex::ScriptObject* self) {
  return dynamic_cast<ios::CTPlayer*>(playerCoreOf(self)->player());
}

// The count a listener type moves; null for the types that move none.
int32_t* countOf(RemoteNotifierObject* notifier, korvex::String* type) {
  if (!type) return nullptr;
  if (type->equalsLatin1("status")) return &notifier->statusListeners;
  if (type->equalsLatin1("notification")) return &notifier->notificationListeners;
  if (type->equalsLatin1("token")) return &notifier->tokenListeners;
  return nullptr;
}

bool listensToNothing(const RemoteNotifierObject* notifier) {
  return notifier->statusListeners == 0 && notifier->notificationListeners == 0 &&
         notifier->tokenListeners == 0;
}

bool isStyle(korvex::String* s) {
  return s && (s->equalsLatin1("alert") || s->equalsLatin1("sound") || s->equalsLatin1("badge"));
}

}  // namespace

void remoteNotifierListenerAdded(RemoteNotifierObject* notifier, korvex::String* type) {
  if (!notifier->registry) {
    ios::CTPlayer* player = platformPlayerOf(notifier);
    if (!player) return;
    notifier->registry = &player->remoteNotifiers();
  }
  if (listensToNothing(notifier) && !notifier->registry->contains(notifier))
    notifier->registry->add(notifier);
  if (int32_t* count = countOf(notifier, type)) ++*count;
}

void remoteNotifierListenerRemoved(RemoteNotifierObject* notifier, korvex::String* type) {
  if (!notifier->registry) return;
  if (int32_t* count = countOf(notifier, type); count && *count > 0) --*count;
  if (listensToNothing(notifier)) {
    notifier->registry->remove(notifier);
    notifier->registry = nullptr;
  }
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::RemoteNotifierObject;
using coreplayer::RemoteNotifierSubscribeOptionsObject;

namespace {

korvex::ObjectVectorObject* newStringVector(korvex::ScriptObject* self, uint32_t length) {
  korvex::Toplevel* toplevel = self->toplevel();
  return static_cast<korvex::ObjectVectorObject*>(
      korvex::VectorClass::newVector(toplevel, toplevel->stringClass(), length));
}

}  // namespace

korvex::ObjectVectorObject* RemoteNotifier_static_get_supportedNotificationStyles(
    coreplayer::RemoteNotifierClass* self) {
  ios::CTPlayer* player = coreplayer::platformPlayerOf(self);
  if (!player) return newStringVector(self, 0);
  const std::vector<std::string>& styles = player->supportedNotificationStyles();
  korvex::ObjectVectorObject* out = newStringVector(self, uint32_t(styles.size()));
  for (uint32_t i = 0; i < styles.size(); i++)
    out->setUintProperty(i, self->core()->internStringLatin1(styles[i].c_str())->toAtom());
  return out;
}

void RemoteNotifier_subscribe(RemoteNotifierObject* self, RemoteNotifierSubscribeOptionsObject* options) {
  ios::CTPlayer* player = coreplayer::platformPlayerOf(self);
  if (!player) return;
  auto* styles =
      options ? static_cast<korvex::ObjectVectorObject*>(options->notificationStyles.get()) : nullptr;
  if (!styles) {
    player->subscribeNotifications(nullptr);
    return;
  }
  std::vector<std::string> names;
  for (uint32_t i = 0; i < styles->length(); i++) {
    korvex::String* s = self->core()->atomToStringOrNull(styles->getUintProperty(i));
    korvex::StringUtf8Buffer text(s);
    names.emplace_back(s ? text.c_str() : "");
  }
  player->subscribeNotifications(&names);
}

void RemoteNotifier_unsubscribe(RemoteNotifierObject* self) {
  if (ios::CTPlayer* player = coreplayer::platformPlayerOf(self)) player->unsubscribeNotifications();
}

korvex::ObjectVectorObject* RemoteNotifierSubscribeOptions_get_notificationStyles(
    RemoteNotifierSubscribeOptionsObject* self) {
  return static_cast<korvex::ObjectVectorObject*>(self->notificationStyles.get());
}

void RemoteNotifierSubscribeOptions_set_notificationStyles(RemoteNotifierSubscribeOptionsObject* self,
                                                           korvex::ObjectVectorObject* value) {
  korvex::ObjectVectorObject* kept = newStringVector(self, 0);
  self->notificationStyles = kept;
  if (!value) return;
  uint32_t n = 0;
  for (uint32_t i = 0; i < value->length(); i++) {
    korvex::String* s = self->core()->atomToStringOrNull(value->getUintProperty(i));
    if (coreplayer::isStyle(s)) kept->setUintProperty(n++, s->toAtom());
  }
}

}  // namespace scripts_platform::natives
