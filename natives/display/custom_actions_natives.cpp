// The natives of quarnel.utils::CustomActions, an authoring feature this system does not have: each member
// checks its arguments for null, then raises IllegalOperationError 2013.
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"

namespace scripts_platform::natives {

namespace {

constexpr int32_t kAuthoringOnly = 2013;  // IllegalOperationError

[[noreturn]] void authoringOnly(korvex::ScriptObject* self) {
  self->toplevel()->throwIllegalOperationError(kAuthoringOnly);
}

void requireArgument(korvex::ScriptObject* self, korvex::String* value, const char* name) {
  if (!value) self->toplevel()->throwNullArgumentError(name);
}

}  // namespace

void CustomActions_static_installActions(coreplayer::CustomActionsClass* self, korvex::String* name,
                                         korvex::String* data) {
  requireArgument(self, name, "name");
  requireArgument(self, data, "data");
  authoringOnly(self);
}

void CustomActions_static_uninstallActions(coreplayer::CustomActionsClass* self, korvex::String* name) {
  requireArgument(self, name, "name");
  authoringOnly(self);
}

korvex::ArrayObject* CustomActions_static_get_actionsList(coreplayer::CustomActionsClass* self) {
  authoringOnly(self);
}

korvex::String* CustomActions_static_getActions(coreplayer::CustomActionsClass* self, korvex::String* name) {
  requireArgument(self, name, "name");
  authoringOnly(self);
}

}  // namespace scripts_platform::natives
