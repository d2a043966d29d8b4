#include "natives/display/mouse_class_impl.h"

#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kPlayerChooses = -1;

}  // namespace

MouseClassImpl::MouseClassImpl(korvex::ScriptObject* owner)
    : owner_(owner), player_(playerCoreOf(owner) ? playerCoreOf(owner)->player() : nullptr) {}

bool MouseClassImpl::supportsCursor() const {
  return player_ && player_->supportsCursor();
}

void MouseClassImpl::setCursor(korvex::String* value) {
  if (!supportsCursor()) return;
  PlayerToplevel::checkNull(owner_, value, "cursor");
  int32_t kind = -2;
  for (int32_t i = 0; i < kCursorKinds; i++)
    if (value->equalsLatin1(kCursorNames[i])) kind = i == 0 ? kPlayerChooses : i;
  PlayerAvmCore* core = playerCoreOf(owner_);
  if (kind == -2)
    core->throwErrorWithArgs(owner_->toplevel()->builtinClass(korvex::kArgumentErrorClassIndex),
                             korvex::kInvalidEnumError, {core->internConstantString("cursor")});
  player_->scriptCursor = kind;
  auto* list = dynamic_cast<PlayerDisplayList*>(player_->mainDisplayList.get());
  if (StageView* view = list ? list->view() : nullptr) view->updateCursor();
}

korvex::String* MouseClassImpl::cursor() {
  if (!supportsCursor()) return nullptr;
  if (player_->scriptCursor >= kCursorKinds) player_->scriptCursor = kPlayerChooses;
  const int32_t kind = player_->scriptCursor;
  return owner_->core()->internStringLatin1(kCursorNames[kind > 0 ? kind : 0]);
}

std::unique_ptr<CursorManager> createCursorManager(korvex::ClassClosure* owner) {
  return std::make_unique<MouseClassImpl>(owner);
}

}  // namespace coreplayer
