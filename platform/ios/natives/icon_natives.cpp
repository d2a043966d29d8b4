// The natives of the desktop icons: SystemTrayIcon and DockIcon pass their images, tooltip, menu and bounce
// on to their platform icon, and do nothing (answering an empty list, null or 0) without one, which is
// always the case on this platform; NativeWindowIcon keeps its array and tells its platform icon it changed.
#include <string>
#include <vector>

#include "natives/display/bitmap_objects.h"
#include "platform/ios/glue/icon_objects.h"
#include "player/core/avm/player_toplevel.h"
#include "render/soft/bitmap_core.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

namespace {

using coreplayer::BitmapDataObject;
using coreplayer::DockIconObject;
using coreplayer::IconObject;
using coreplayer::MenuObject;
using coreplayer::SBitmapCore;
using coreplayer::SystemTrayIconObject;
using coreplayer::WindowIconObject;

constexpr int32_t kListTooLong = 3670;
// The most images an icon takes, as for every list handed to the platform.
constexpr uint32_t kMostBitmaps = (1u << 29) - 2;

[[noreturn]] void throwNull(korvex::ScriptObject* self, const char* name) {
  self->toplevel()->throwNullArgumentError(name);
}

// The pixel cores of the array's BitmapData elements, in order; other elements are skipped.
std::vector<SBitmapCore*> pixelCoresOf(IconObject* self, korvex::ArrayObject* bitmaps) {
  if (!bitmaps) throwNull(self, "bitmaps");
  const uint32_t count = bitmaps->getLength();
  if (count > kMostBitmaps) self->toplevel()->throwArgumentError(kListTooLong);
  std::vector<SBitmapCore*> cores;
  for (uint32_t i = 0; i < count; i++) {
    const korvex::Atom element = bitmaps->getUintProperty(i);
    if (!korvex::isObject(element)) continue;
    auto* bitmap = dynamic_cast<BitmapDataObject*>(
        reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(element)));
    if (bitmap && bitmap->bitmapCore()) cores.push_back(bitmap->bitmapCore());
  }
  return cores;
}

void setBitmaps(IconObject* self, korvex::ArrayObject* bitmaps) {
  coreplayer::PlatformIcon* icon = self->platformIcon();
  if (!icon) return;
  icon->setBitmaps(pixelCoresOf(self, bitmaps));
}

// A new Array holding a new BitmapData over each core the platform icon answers (each core's reference
// goes to its BitmapData); empty without a platform icon.
korvex::ArrayObject* bitmapsOf(IconObject* self) {
  korvex::ArrayObject* array = korvex::ArrayClass::of(self->toplevel())->newArray(0);
  coreplayer::PlatformIcon* icon = self->platformIcon();
  if (!icon) return array;
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  auto* cls = toplevel->platformClass(scripts_platform_ids::kClass_BitmapData);
  for (SBitmapCore* core : icon->bitmaps()) {
    if (core) array->push(BitmapDataObject::wrapCore(cls, core)->toAtom());
  }
  return array;
}

int32_t widthOf(IconObject* self) {
  return self->platformIcon() ? self->platformIcon()->width() : 0;
}
int32_t heightOf(IconObject* self) {
  return self->platformIcon() ? self->platformIcon()->height() : 0;
}

coreplayer::NativeMenuPeer* nativeMenuOf(MenuObject* menu) {
  return menu ? menu->nativeMenu() : nullptr;
}

}  // namespace

korvex::ArrayObject* SystemTrayIcon_get_bitmaps(SystemTrayIconObject* self) {
  return bitmapsOf(self);
}
void SystemTrayIcon_set_bitmaps(SystemTrayIconObject* self, korvex::ArrayObject* value) {
  setBitmaps(self, value);
}
int32_t SystemTrayIcon_get_width(SystemTrayIconObject* self) {
  return widthOf(self);
}
int32_t SystemTrayIcon_get_height(SystemTrayIconObject* self) {
  return heightOf(self);
}

korvex::String* SystemTrayIcon_get_tooltip(SystemTrayIconObject* self) {
  return self->tooltip();
}
void SystemTrayIcon_set_tooltip(SystemTrayIconObject* self, korvex::String* value) {
  self->setTooltip(value);
  if (coreplayer::PlatformTrayIcon* icon = self->trayIcon()) {
    if (!value) {
      icon->setTooltip({});
      return;
    }
    korvex::StringUtf8Buffer text(value);
    icon->setTooltip(std::string(text.c_str(), static_cast<size_t>(text.length())));
  }
}

MenuObject* SystemTrayIcon_get_menu(SystemTrayIconObject* self) {
  return self->menu();
}
void SystemTrayIcon_set_menu(SystemTrayIconObject* self, MenuObject* value) {
  self->setMenu(value);
  if (coreplayer::PlatformTrayIcon* icon = self->trayIcon()) icon->setMenu(nativeMenuOf(value));
}

korvex::ArrayObject* DockIcon_get_bitmaps(DockIconObject* self) {
  return bitmapsOf(self);
}
void DockIcon_set_bitmaps(DockIconObject* self, korvex::ArrayObject* value) {
  setBitmaps(self, value);
}
int32_t DockIcon_get_width(DockIconObject* self) {
  return widthOf(self);
}
int32_t DockIcon_get_height(DockIconObject* self) {
  return heightOf(self);
}

MenuObject* DockIcon_get_menu(DockIconObject* self) {
  return self->menu();
}
void DockIcon_set_menu(DockIconObject* self, MenuObject* value) {
  self->setMenu(value);
  if (coreplayer::PlatformDockIcon* icon = self->dockIcon()) icon->setMenu(nativeMenuOf(value));
}

void DockIcon_bounce(DockIconObject* self, korvex::String* priority) {
  coreplayer::PlatformDockIcon* icon = self->dockIcon();
  if (!icon) return;
  if (!priority) throwNull(self, "value");
  korvex::AvmCore* core = self->core();
  icon->bounce(core->internString(priority) != core->internStringLatin1("informational"));
}

korvex::ArrayObject* NativeWindowIcon_get_bitmaps(WindowIconObject* self) {
  return self->bitmaps();
}
void NativeWindowIcon_set_bitmaps(WindowIconObject* self, korvex::ArrayObject* value) {
  self->setBitmaps(value);
  if (coreplayer::PlatformIcon* icon = self->platformIcon()) icon->setBitmaps({});
}
int32_t NativeWindowIcon_get_width(WindowIconObject* self) {
  return widthOf(self);
}
int32_t NativeWindowIcon_get_height(WindowIconObject* self) {
  return heightOf(self);
}

}  // namespace scripts_platform::natives
