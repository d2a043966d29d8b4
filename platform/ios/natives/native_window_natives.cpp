// The natives of NativeWindow. This platform allows no windows beyond the application's own, so a window
// object stands for the main display window: its Stage is that window's (made through the VM core when no
// movie made it first, never a second one), and the shell's window glue sends it the window's events.
#include "platform/ios/natives/window_objects.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/view/view_attachment.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/node_neighbours.h"
#include "scripts_platform/scripts_platform_natives.h"

namespace {

constexpr int32_t kNotInTheTable = 2004;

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

}  // namespace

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

void NativeWindow_private__init(coreplayer::WindowObject* self, WindowInitOptionsObject* initOptions, bool) {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  coreplayer::CorePlayer* player = core->player();
  auto* window = player ? dynamic_cast<coreplayer::NodeWindow*>(player->mainDisplayList.get()) : nullptr;
  // Without running code (the initial window's start, before the root movie) the Stage is the one the
  // root movie's script makes; the start binds it once the root movie has loaded.
  coreplayer::PlayerCodeContext* code = coreplayer::currentCodeContext(core);
  korvex::ScriptObject* stage = code ? core->createStage(toplevel, code, window) : core->stage();
  coreplayer::PlayerToplevel::checkNull(self, initOptions, "initOptions");
  self->setStage(stage);
  if (auto* platformPlayer = dynamic_cast<ios::CTPlayer*>(player))
    if (ios::CTWindow* glue = ios::windowOf(*platformPlayer)) glue->setScriptWindow(self);
}

}  // namespace scripts_platform::natives
