#include "natives/events/platform_clipboard.h"

#include <cstring>
#include <optional>
#include <string>

#include "natives/events/event_dispatch.h"
#include "platform/host/ui/pasteboard.h"
#include "player/core/avm/held_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "vm/core/binding_calls.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/enter_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

bool isTextFormat(korvex::String* format) {
  if (!format) return false;
  korvex::StringUtf8Buffer utf8(format);
  return std::strncmp(utf8.c_str(), kClipboardTextFormat, std::strlen(kClipboardTextFormat)) == 0;
}

}  // namespace

PlatformClipboard::PlatformClipboard(korvex::ScriptObject* owner, bool privateBoard)
    : ClipboardPeer(privateBoard ? kPrivate : kGeneral),
      owner_(owner),
      private_(privateBoard),
      pasteboard_(privateBoard ? host::ui::Pasteboard::withUniqueName() : host::ui::Pasteboard::general()) {}

PlatformClipboard::~PlatformClipboard() {
  // Only the pasteboard it made goes with it (never the general one).
  if (private_) host::ui::Pasteboard::remove(pasteboard_->name());
}

korvex::ArrayObject* PlatformClipboard::formats() {
  korvex::ArrayObject* list = korvex::ArrayClass::of(owner_->toplevel())->newArray(0);
  if (pasteboard_->hasString())
    list->setUintProperty(0, owner_->core()->internConstantString(kClipboardTextFormat)->toAtom());
  return list;
}

void PlatformClipboard::clear() {
  pasteboard_->setString("");
}

void PlatformClipboard::clearData(korvex::String* format) {
  if (isTextFormat(format)) pasteboard_->setString("");
}

korvex::String* PlatformClipboard::getString() {
  runDeferredHandler();
  const std::string text = pasteboard_->string().value_or(std::string());
  return owner_->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

void PlatformClipboard::putString(korvex::String* text) {
  korvex::StringUtf8Buffer utf8(text);
  pasteboard_->setString(std::string(utf8.c_str(), size_t(utf8.length())));
}

void PlatformClipboard::setHandler(korvex::String* format, korvex::ScriptObject* handler) {
  if (!isTextFormat(format)) return;
  heldHandler_.reset();
  handler_ = handler;
  if (handler_) heldHandler_ = std::make_unique<HeldObject>(handler_);
}

void PlatformClipboard::runDeferredHandler() {
  if (!handler_) return;
  PlayerAvmCore* core = playerCoreOf(owner_);
  CorePlayer* player = core ? core->player() : nullptr;
  if (!player) return;
  if (player->isCloseRequested()) {
    player->closeProtected();
    return;
  }
  // A thread inside the player already (a script's getString) does not run it.
  if (QZgc::EnterFrame::current()) return;
  korvex::ScriptObject* handler = handler_;
  player->enter([&] {
    std::optional<korvex::MethodFrame> codeFrame;
    if (korvex::CodeContext* code = korvex::callableCodeContext(core, handler)) codeFrame.emplace(core, code);
    korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
    try {
      korvex::Atom argv[1] = {korvex::kNullObjectAtom};
      korvex::callWithDelay(handler, 0, argv);
      frame.endTry();
    } catch (const korvex::ScriptThrow&) {
      frame.beginCatch();
    }
  });
}

std::unique_ptr<ClipboardPeer> createClipboardPeer(korvex::ScriptObject* clipboard, int32_t kind) {
  return std::make_unique<PlatformClipboard>(clipboard, kind != ClipboardPeer::kGeneral);
}

}  // namespace coreplayer
