// The natives of NativeWindow. This platform allows no windows beyond the application's own, so a window
// object stands for the main display window: its Stage is that window's (made through the VM core when no
// movie made it first, never a second one), and the shell's window glue sends it the window's events. Its
// bounds, active and closed state and activation are those of the window glue bound to it; the glue holds
// the window object made last, and one it no longer holds is closed. The Stage's own `nativeWindow` is
// answered here too, where the window object's class is known.
#include "natives/display/stage_object.h"
#include "natives/instance_glue.h"
#include "platform/ios/natives/window_objects.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/view_attachment.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/node_neighbours.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/exec/class_glue.h"

namespace {

constexpr int32_t kNotInTheTable = 2004;
constexpr int32_t kNotAvailableInThisContext = 3731;
constexpr int32_t kInvalidArgument = 1508;

using coreplayer::WindowInitOptionsObject;

// The table index of the name (exact, after interning); ArgumentError 2004 for any other.
template <size_t N>
int32_t optionIndex(WindowInitOptionsObject* self, korvex::String* value, const char* const (&names)[N]) {
  korvex::AvmCore* core = self->core();
  korvex::String* name = value ? core->internString(value) : nullptr;
  for (size_t i = 0; name && i < N; i++)
    if (name == core->internStringLatin1(names[i])) return static_cast<int32_t>(i);
  self->toplevel()->throwArgumentError(kNotInTheTable);
}

// The name of a table index; `outside` for any other.
template <size_t N>
korvex::String* optionName(WindowInitOptionsObject* self, int32_t index, const char* const (&names)[N],
                           const char* outside) {
  const char* name = index >= 0 && static_cast<size_t>(index) < N ? names[index] : outside;
  return name ? self->core()->internStringLatin1(name) : nullptr;
}

// The window glue that holds this window object, if any.
ios::CTWindow* glueOf(coreplayer::WindowObject* self) {
  auto* player =
      dynamic_cast<ios::CTPlayer*>(static_cast<coreplayer::PlayerAvmCore*>(self->core())->player());
  ios::CTWindow* glue = player ? ios::windowOf(*player) : nullptr;
  return glue && glue->scriptWindow() == self ? glue : nullptr;
}

// A worker's player (one that is not its own root player) makes no windows: IllegalOperationError 3731
// before anything is allocated.
korvex::ScriptObject* createWindowInstance(korvex::ScriptObject* classObject) {
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(classObject->core())->player();
  if (!player || !player->isRootPlayer())
    classObject->toplevel()->throwIllegalOperationError(kNotAvailableInThisContext);
  return korvex::createInstanceOf<coreplayer::WindowObject>(classObject);
}

}  // namespace

void coreplayer::WindowClass::readPrivilege() {
  auto* top = static_cast<coreplayer::PlayerToplevel*>(toplevel());
  korvex::ClassClosure* privileges = top->platformClass(scripts_platform_ids::kClass_SecurityPrivilege);
  korvex::AvmCore* c = core();
  if (!privileges) return;
  // The public namespace itself: the class may be made before any code runs.
  const korvex::Multiname name(c->findPublicNamespace(), c->internStringLatin1("WINDOW"));
  privilege_ = c->atomToStringOrNull(top->getProperty(privileges->toAtom(), name, privileges->vtable()));
}

namespace scripts_platform::glue {

korvex::ClassClosure* create_NativeWindow(korvex::VTable* classVTable) {
  auto* cls = static_cast<coreplayer::WindowClass*>(
      korvex::createNativeClass<coreplayer::WindowClass, createWindowInstance>(classVTable));
  cls->readPrivilege();
  return cls;
}

}  // namespace scripts_platform::glue

namespace scripts_platform::natives {

korvex::String* NativeWindowInitOptions_get_type(WindowInitOptionsObject* self) {
  return optionName(self, self->type, WindowInitOptionsObject::kTypeNames, nullptr);
}
void NativeWindowInitOptions_set_type(WindowInitOptionsObject* self, korvex::String* value) {
  self->type = optionIndex(self, value, WindowInitOptionsObject::kTypeNames);
}
korvex::String* NativeWindowInitOptions_get_systemChrome(WindowInitOptionsObject* self) {
  return optionName(self, self->systemChrome, WindowInitOptionsObject::kChromeNames, "standard");
}
void NativeWindowInitOptions_set_systemChrome(WindowInitOptionsObject* self, korvex::String* value) {
  self->systemChrome = optionIndex(self, value, WindowInitOptionsObject::kChromeNames);
}
korvex::String* NativeWindowInitOptions_get_renderMode(WindowInitOptionsObject* self) {
  return optionName(self, self->renderMode, WindowInitOptionsObject::kRenderModeNames, nullptr);
}
void NativeWindowInitOptions_set_renderMode(WindowInitOptionsObject* self, korvex::String* value) {
  self->renderMode =
      static_cast<uint8_t>(optionIndex(self, value, WindowInitOptionsObject::kRenderModeNames));
}
bool NativeWindowInitOptions_get_transparent(WindowInitOptionsObject* self) {
  return self->transparent;
}
void NativeWindowInitOptions_set_transparent(WindowInitOptionsObject* self, bool value) {
  self->transparent = value;
}
bool NativeWindowInitOptions_get_minimizable(WindowInitOptionsObject* self) {
  return self->minimizable;
}
void NativeWindowInitOptions_set_minimizable(WindowInitOptionsObject* self, bool value) {
  self->minimizable = value;
}
bool NativeWindowInitOptions_get_maximizable(WindowInitOptionsObject* self) {
  return self->maximizable;
}
void NativeWindowInitOptions_set_maximizable(WindowInitOptionsObject* self, bool value) {
  self->maximizable = value;
}
bool NativeWindowInitOptions_get_resizable(WindowInitOptionsObject* self) {
  return self->resizable;
}
void NativeWindowInitOptions_set_resizable(WindowInitOptionsObject* self, bool value) {
  self->resizable = value;
}
coreplayer::WindowObject* NativeWindowInitOptions_get_owner(WindowInitOptionsObject* self) {
  return static_cast<coreplayer::WindowObject*>(self->owner());
}
void NativeWindowInitOptions_set_owner(WindowInitOptionsObject* self, coreplayer::WindowObject* value) {
  self->setOwner(value);
}

void NativeWindow_private__init(coreplayer::WindowObject* self, WindowInitOptionsObject* initOptions,
                                bool fromScript) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  coreplayer::CorePlayer* player = core->player();
  auto* platformPlayer = dynamic_cast<ios::CTPlayer*>(player);
  // A window beyond the application's own checks its render mode and its caller's permission; there is no
  // second display window to give it, so it shows the main one.
  if (platformPlayer && platformPlayer->additionalWindowsAllowed) {
    if (fromScript) return;
    coreplayer::PlayerToplevel::checkNull(self, initOptions, "initOptions");
    if ((player->renderMode() == coreplayer::kRenderGpu) !=
        (initOptions->renderMode == coreplayer::kRenderGpu))
      toplevel->throwArgumentErrorName(kInvalidArgument, "renderMode");
    auto* cls = dynamic_cast<coreplayer::WindowClass*>(
        toplevel->platformClass(scripts_platform_ids::kClass_NativeWindow));
    core->checkPermission(cls ? cls->privilege() : nullptr);
  }
  auto* window = player ? dynamic_cast<coreplayer::NodeWindow*>(player->mainDisplayList.get()) : nullptr;
  // Without running code (the initial window's start, before the root movie) the Stage is the one the
  // root movie's script makes; the start binds it once the root movie has loaded.
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  korvex::ScriptObject* stage = code ? core->createStage(toplevel, code, window) : core->stage();
  coreplayer::PlayerToplevel::checkNull(self, initOptions, "initOptions");
  self->setStage(stage);
  if (platformPlayer)
    if (ios::CTWindow* glue = ios::windowOf(*platformPlayer)) {
      glue->setScriptWindow(self);
      self->setPlatformWindow(glue);
    }
}

// The NativeWindow that shows the stage, as the stage's platform services answer it.
coreplayer::WindowObject* Stage_private_get__nativeWindow(coreplayer::StageObject* self) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  coreplayer::StageListeners* listeners = core->stageListeners(self);
  coreplayer::PlatformStageServices* services = listeners ? listeners->services.get() : nullptr;
  korvex::ScriptObject* window = services ? services->nativeWindow(self) : nullptr;
  return window ? dynamic_cast<coreplayer::WindowObject*>(window) : nullptr;
}

coreplayer::StageObject* NativeWindow_get_stage(coreplayer::WindowObject* self) {
  return static_cast<coreplayer::StageObject*>(self->stage());
}

// The glue's bounds in points; (0, 0, 0, 0) without a key window or without a glue.
coreplayer::RectangleObject* NativeWindow_get_bounds(coreplayer::WindowObject* self) {
  ios::CTWindow* glue = glueOf(self);
  const coreplayer::SRECT b = glue ? glue->bounds() : coreplayer::SRECT{};
  const bool empty = b.xmin == coreplayer::SRECT::kEmpty;
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  return scripts_platform::geom::newInstanceOf(
      toplevel->platformClass(scripts_platform_ids::kClass_Rectangle),
      {empty ? 0.0 : double(b.xmin), empty ? 0.0 : double(b.ymin), empty ? 0.0 : double(b.xmax) - b.xmin,
       empty ? 0.0 : double(b.ymax) - b.ymin});
}

bool NativeWindow_get_closed(coreplayer::WindowObject* self) {
  ios::CTWindow* glue = glueOf(self);
  return !glue || glue->isClosed();
}

bool NativeWindow_get_active(coreplayer::WindowObject* self) {
  ios::CTWindow* glue = glueOf(self);
  return glue && glue->isActive();
}

void NativeWindow_activate(coreplayer::WindowObject* self) {
  if (ios::CTWindow* glue = glueOf(self)) glue->activate();
}

}  // namespace scripts_platform::natives
