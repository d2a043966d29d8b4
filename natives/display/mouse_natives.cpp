// The natives of Mouse (the pointer's visibility and the cursor manager's members), MouseCursorData (its
// three stored members), MouseEvent (its stage coordinates and its request for a frame after the event) and
// the authoring bridge XMLUI. Mouse's cursor members go through the toplevel's cursor manager, which the
// component factory makes (MouseClassImpl here: on this platform's player the pointer takes no cursor, so
// every cursor request is ignored and the cursor reads null); without a manager the class behaves the same.
// XMLUI refuses to run.
#include <cmath>

#include "natives/display/mouse_cursor_data_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/pointer_key_events.h"
#include "natives/field_accessors.h"
#include "player/core/avm/cursor_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vector_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

// "Feature can only be used in Vexil Authoring."
constexpr int32_t kAuthoringOnly = 2013;

CorePlayer* playerOf(korvex::ScriptObject* self) {
  return playerCoreOf(self)->player();
}

double numberProperty(korvex::ScriptObject* object, const char* name) {
  korvex::AvmCore* core = object->core();
  const korvex::Multiname property(core->findPublicNamespace(), core->internConstantString(name));
  return korvex::AvmCore::toNumber(
      object->toplevel()->getProperty(object->toAtom(), property, object->vtable()));
}

// The Mouse class object's cursor manager, null when the factory made none.
CursorManager* cursorsOf(korvex::ClassClosure* mouseClass) {
  return static_cast<PlayerToplevel*>(mouseClass->toplevel())->cursorManager(mouseClass);
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::MouseCursorDataObject;
using coreplayer::NumberField;
using coreplayer::ReferenceField;

void Mouse_static_hide(coreplayer::MouseClass* self) {
  if (coreplayer::CorePlayer* player = coreplayer::playerOf(self)) player->setPointerVisible(false);
}

void Mouse_static_show(coreplayer::MouseClass* self) {
  if (coreplayer::CorePlayer* player = coreplayer::playerOf(self)) player->setPointerVisible(true);
}

bool Mouse_static_get_supportsCursor(coreplayer::MouseClass* self) {
  coreplayer::CursorManager* cursors = coreplayer::cursorsOf(self);
  return cursors && cursors->supportsCursor();
}

bool Mouse_static_get_supportsNativeCursor(coreplayer::MouseClass* self) {
  coreplayer::CursorManager* cursors = coreplayer::cursorsOf(self);
  return cursors && cursors->supportsNativeCursor();
}

korvex::String* Mouse_static_get_cursor(coreplayer::MouseClass* self) {
  coreplayer::CursorManager* cursors = coreplayer::cursorsOf(self);
  return cursors ? cursors->cursor() : nullptr;
}

void Mouse_static_set_cursor(coreplayer::MouseClass* self, korvex::String* name) {
  if (coreplayer::CursorManager* cursors = coreplayer::cursorsOf(self)) cursors->setCursor(name);
}

void Mouse_static_registerCursor(coreplayer::MouseClass* self, korvex::String* name,
                                 MouseCursorDataObject* cursor) {
  if (coreplayer::CursorManager* cursors = coreplayer::cursorsOf(self)) cursors->registerCursor(name, cursor);
}

void Mouse_static_unregisterCursor(coreplayer::MouseClass* self, korvex::String* name) {
  if (coreplayer::CursorManager* cursors = coreplayer::cursorsOf(self)) cursors->unregisterCursor(name);
}

korvex::ObjectVectorObject* MouseCursorData_get_data(MouseCursorDataObject* self) {
  return ReferenceField<&MouseCursorDataObject::data>::get(self);
}
void MouseCursorData_set_data(MouseCursorDataObject* self, korvex::ObjectVectorObject* data) {
  ReferenceField<&MouseCursorDataObject::data>::set(self, data);
}

coreplayer::PointObject* MouseCursorData_get_hotSpot(MouseCursorDataObject* self) {
  return static_cast<coreplayer::PlayerToplevel*>(self->toplevel())->newPoint(self->hotSpotX, self->hotSpotY);
}
// TypeError 2007 for null; the point is copied.
void MouseCursorData_set_hotSpot(MouseCursorDataObject* self, coreplayer::PointObject* value) {
  coreplayer::PlayerToplevel::checkNull(self, value, "hotSpot");
  self->hotSpotX = coreplayer::numberProperty(value, "x");
  self->hotSpotY = coreplayer::numberProperty(value, "y");
}

double MouseCursorData_get_frameRate(MouseCursorDataObject* self) {
  return NumberField<&MouseCursorDataObject::frameRate>::get(self);
}
// The larger of the rate and 0; a rate that is not a number is kept as it is.
void MouseCursorData_set_frameRate(MouseCursorDataObject* self, double value) {
  NumberField<&MouseCursorDataObject::frameRate>::set(self, std::isnan(value) || value > 0 ? value : 0);
}

// The local point through the target's display node (0 for a target that is no interactive object).
double MouseEvent_private_getStageX(coreplayer::MouseEventObject* self) {
  return coreplayer::stageCoordinate(self, self->localX, self->localY, false);
}
double MouseEvent_private_getStageY(coreplayer::MouseEventObject* self) {
  return coreplayer::stageCoordinate(self, self->localX, self->localY, true);
}

// The mouse builder clears the request once the event was delivered.
void MouseEvent_updateAfterEvent(coreplayer::MouseEventObject* self) {
  coreplayer::requestUpdateAfterEvent(self);
}

korvex::String* XMLUI_static_getProperty(coreplayer::XMLUIClass* self, korvex::String*) {
  self->toplevel()->throwIllegalOperationError(coreplayer::kAuthoringOnly);
}
void XMLUI_static_setProperty(coreplayer::XMLUIClass* self, korvex::String*, korvex::String*) {
  self->toplevel()->throwIllegalOperationError(coreplayer::kAuthoringOnly);
}
void XMLUI_static_accept(coreplayer::XMLUIClass* self) {
  self->toplevel()->throwIllegalOperationError(coreplayer::kAuthoringOnly);
}
void XMLUI_static_cancel(coreplayer::XMLUIClass* self) {
  self->toplevel()->throwIllegalOperationError(coreplayer::kAuthoringOnly);
}

}  // namespace scripts_platform::natives
