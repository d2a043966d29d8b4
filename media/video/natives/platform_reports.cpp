// What a script stream's client hears of a playback that has no data messages of its own: the onMetaData
// of the platform's media player (an Object with the duration in seconds and the picture's width and
// height), and the play-complete object at the end (onPlayStatus, and a NetDataEvent for newer content).
#include "media/video/natives/net_stream_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/avm_core.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace coreplayer {

void ScriptNetStreamCore::deliverPlatformMetaData(double duration, int32_t width, int32_t height) {
  CorePlayer* p = player();
  if (!owner || !p || !p->legacyBridge()) return;
  korvex::AvmCore* core = owner->core();
  korvex::Toplevel* toplevel = owner->toplevel();
  korvex::ScriptObject* info =
      korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
  const auto put = [&](const char* name, double value) {
    toplevel->setPublicProperty(info, core->internStringLatin1(name), core->doubleToAtom(value));
  };
  put("duration", duration);
  put("width", width);
  put("height", height);
  // The value crosses to the callback as its wrapper and stays reachable on the action stack meanwhile.
  ActionScriptStack& stack = p->legacyBridge()->actionStack();
  const size_t depth = stack.depth();
  const ScriptAtom value = owner->toScriptAtom(info->toAtom());
  stack.push(value);
  owner->invokeScriptCallback("onMetaData", &value, 1, nullptr, nullptr);
  stack.truncate(depth);
}

korvex::ScriptObject* ScriptNetStreamCore::playCompleteObject() {
  korvex::Toplevel* toplevel = owner->toplevel();
  korvex::AvmCore* core = owner->core();
  korvex::ScriptObject* info =
      korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
  toplevel->setPublicProperty(info, core->internStringLatin1("level"),
                              core->internStringLatin1("status")->toAtom());
  toplevel->setPublicProperty(info, core->internStringLatin1("code"),
                              core->internStringLatin1("NetStream.Play.Complete")->toAtom());
  return info;
}

void ScriptNetStreamCore::signalPlayComplete() {
  CorePlayer* p = player();
  if (!owner || !p || !p->legacyBridge() || fileVersion < 12) return;
  korvex::AvmCore* core = owner->core();
  korvex::Toplevel* toplevel = owner->toplevel();
  korvex::ScriptObject* info = playCompleteObject();
  ActionScriptStack& stack = p->legacyBridge()->actionStack();
  const size_t depth = stack.depth();
  const ScriptAtom value = owner->toScriptAtom(info->toAtom());
  stack.push(value);
  owner->invokeScriptCallback("onPlayStatus", &value, 1, nullptr, nullptr);
  // The handler may have closed the stream: the event goes only to a script object still bound to it.
  if (owner) {
    korvex::ScriptObject* data =
        korvex::ScriptObject::create(toplevel->objectVTable(), toplevel->objectClass()->prototypePtr());
    korvex::ArrayObject* args = korvex::ArrayClass::of(toplevel)->newArray();
    args->push(info->toAtom());
    toplevel->setPublicProperty(data, core->internStringLatin1("handler"),
                                core->internStringLatin1("onPlayStatus")->toAtom());
    toplevel->setPublicProperty(data, core->internStringLatin1("args"), args->toAtom());
    owner->dispatchNetDataEvent(core->internStringLatin1("mediaTypeData"), false, false, data, currentTime);
  }
  stack.truncate(depth);
}

}  // namespace coreplayer
