// The instance procedures that events_glue.h declares weak: the generic glue's, on the real types.
#include "natives/events/events_glue.h"

#include "natives/instance_glue.h"
#include "net/security/security_context.h"
#include "platform/services/stagetext/stage_text_objects.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"

namespace korvex {

template <>
ScriptObject* createNativeInstance<coreplayer::EventObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::EventObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::EventDispatcherObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::EventDispatcherObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::TouchEventObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::TouchEventObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::GestureEventObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::GestureEventObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::TextEventObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::TextEventObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::MouseEventObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::MouseEventObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::KeyboardEventObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::KeyboardEventObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::TimerObject>(ScriptObject* classObject) {
  QZgc::GCObject* context =
      static_cast<coreplayer::PlayerToplevel*>(classObject->toplevel())->currentSecurityContextOrThrow();
  auto* timer = static_cast<coreplayer::TimerObject*>(createInstanceOf<coreplayer::TimerObject>(classObject));
  timer->setSecurityContext(context);
  return timer;
}
template <>
ScriptObject* createNativeInstance<coreplayer::SecurityDomainObject>(ScriptObject* classObject) {
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(classObject->core());
  coreplayer::SecurityDomain* domain = nullptr;
  if (code) {
    auto* context = dynamic_cast<coreplayer::SecurityContext*>(code->securityContext());
    domain = context ? context->getSecurityDomain(2) : nullptr;
    if (!domain || !domain->scriptDomainCreationAllowed) return ClassClosure::cannotInstantiate(classObject);
    domain->scriptDomainCreationAllowed = 0;
  }
  auto* object = static_cast<coreplayer::SecurityDomainObject*>(
      createInstanceOf<coreplayer::SecurityDomainObject>(classObject));
  if (domain) {
    domain->setScriptDomain(object);
    object->domain = domain;
  }
  return object;
}
namespace {
// The menu classes' construction check: IllegalOperationError 3731 outside the primordial player.
template <class I>
ScriptObject* inPrimordialPlayer(ScriptObject* classObject) {
  constexpr int32_t kNotAvailableInThisContext = 3731;
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(classObject->core())->player();
  if (!player || !player->isRootPlayer())
    classObject->toplevel()->throwIllegalOperationError(kNotAvailableInThisContext);
  return createInstanceOf<I>(classObject);
}
}  // namespace
template <>
ScriptObject* createNativeInstance<coreplayer::MenuObject>(ScriptObject* classObject) {
  return inPrimordialPlayer<coreplayer::MenuObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::MenuItemObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::MenuItemObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ContextMenuItemObject>(ScriptObject* classObject) {
  return inPrimordialPlayer<coreplayer::ContextMenuItemObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::ClipboardObject>(ScriptObject* classObject) {
  return createInstanceOf<coreplayer::ClipboardObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::PrintJobObject>(ScriptObject* classObject) {
  return inPrimordialPlayer<coreplayer::PrintJobObject>(classObject);
}
template <>
ScriptObject* createNativeInstance<coreplayer::StageTextObject>(ScriptObject* classObject) {
  return inPrimordialPlayer<coreplayer::StageTextObject>(classObject);
}
}  // namespace korvex
