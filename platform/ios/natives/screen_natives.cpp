// The natives of Screen: each static checks the "screen" permission of the calling code, then fills
// ScreenObjects from the platform screen query. A screen has no modes.
#include <cmath>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/field_accessors.h"
#include "platform/ios/natives/screen_object.h"
#include "platform/ios/runtime/screen_query.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/class_closure.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace {

namespace ids = scripts_platform_ids;
using coreplayer::PlayerAvmCore;
using coreplayer::PlayerToplevel;
using coreplayer::ScreenObject;

using coreplayer::toplevelOf;

// A Rectangle of a screen record's edges (left, right, top, bottom).
korvex::ScriptObject* rectangleOf(PlayerToplevel* toplevel, const int32_t edges[4]) {
  korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_Rectangle);
  return scripts_platform::geom::newInstanceOf(
      cls, {double(edges[0]), double(edges[2]), double(edges[1]) - edges[0], double(edges[3]) - edges[2]});
}

korvex::ArrayObject* arrayOf(PlayerToplevel* toplevel, const std::vector<ios::ScreenDescription>& records) {
  korvex::ArrayObject* out = korvex::ArrayClass::of(toplevel)->newArray();
  for (const ios::ScreenDescription& record : records)
    out->push(coreplayer::newScreenObject(toplevel, record)->toAtom());
  return out;
}

}  // namespace

coreplayer::ScreenObject* coreplayer::newScreenObject(PlayerToplevel* toplevel,
                                                      const ios::ScreenDescription& description) {
  korvex::ClassClosure* cls = toplevel->platformClass(ids::kClass_Screen);
  auto* screen = korvex::ScriptObject::createOf<ScreenObject>(cls->ivtable(), cls->prototypePtr());
  screen->bounds = rectangleOf(toplevel, description.bounds);
  screen->visibleBounds = rectangleOf(toplevel, description.visibleBounds);
  screen->colorDepth = description.colorDepth;
  return screen;
}

namespace scripts_platform::natives {

coreplayer::RectangleObject* Screen_get_bounds(ScreenObject* self) {
  return self->bounds.get();
}

coreplayer::RectangleObject* Screen_get_visibleBounds(ScreenObject* self) {
  return self->visibleBounds.get();
}

int32_t Screen_get_colorDepth(ScreenObject* self) {
  return self->colorDepth;
}

korvex::ArrayObject* Screen_get_modes(ScreenObject*) {
  return nullptr;
}

coreplayer::ScreenModeObject* Screen_get_mode(ScreenObject*) {
  return nullptr;
}

void Screen_set_mode(ScreenObject*, coreplayer::ScreenModeObject*) {}

int32_t ScreenMode_get_width(coreplayer::ScreenModeObject* self) {
  return coreplayer::IntField<&coreplayer::ScreenModeObject::width>::get(self);
}
int32_t ScreenMode_get_height(coreplayer::ScreenModeObject* self) {
  return coreplayer::IntField<&coreplayer::ScreenModeObject::height>::get(self);
}
int32_t ScreenMode_get_refreshRate(coreplayer::ScreenModeObject* self) {
  return coreplayer::IntField<&coreplayer::ScreenModeObject::refreshRate>::get(self);
}
int32_t ScreenMode_get_colorDepth(coreplayer::ScreenModeObject* self) {
  return coreplayer::IntField<&coreplayer::ScreenModeObject::colorDepth>::get(self);
}

korvex::ArrayObject* Screen_static_get_screens(coreplayer::ScreenClass* self) {
  coreplayer::playerCoreOf(self)->checkPermission("screen");
  return arrayOf(toplevelOf(self), ios::ScreenQuery::instance().allScreens());
}

ScreenObject* Screen_static_get_mainScreen(coreplayer::ScreenClass* self) {
  coreplayer::playerCoreOf(self)->checkPermission("screen");
  return coreplayer::newScreenObject(toplevelOf(self), ios::ScreenQuery::instance().mainScreen());
}

korvex::ArrayObject* Screen_static_getScreensForRectangle(coreplayer::ScreenClass* self,
                                                          coreplayer::RectangleObject* rect) {
  coreplayer::playerCoreOf(self)->checkPermission("screen");
  PlayerToplevel::checkNull(self, rect, "rect");
  const double* f = scripts_platform::geom::fields(rect);
  const int32_t x = int32_t(std::lround(f[0])), y = int32_t(std::lround(f[1]));
  const int32_t width = int32_t(std::lround(f[2])), height = int32_t(std::lround(f[3]));
  return arrayOf(toplevelOf(self),
                 ios::ScreenQuery::instance().screensForRectangle(x, x + width, y, y + height));
}

}  // namespace scripts_platform::natives
