#include "net/rtmp/bridge/script_owner_amf0.h"

#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/script_value_codec.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/legacy_bridge.h"
#include "vm/core/exceptions.h"

namespace coreplayer {

namespace {
constexpr uint8_t kOwnerSwitchToAmf3 = 17;
}  // namespace

ScriptOwnerAmf0Serializer::ScriptOwnerAmf0Serializer(LegacyBridge& bridge, PlayerAvmCore* core,
                                                     uint32_t ownerEncoding, bool strictArrays)
    : LegacyAmf0Serializer(bridge, strictArrays), legacy_(bridge), core_(core), encoding_(ownerEncoding) {}

ScriptOwnerAmf0Serializer::ScriptOwnerAmf0Serializer(LegacyBridge& bridge, PlayerAvmCore* core,
                                                     uint32_t ownerEncoding, const uint8_t* bytes,
                                                     int32_t length, bool strictArrays)
    : LegacyAmf0Serializer(bridge, bytes, length, strictArrays),
      legacy_(bridge),
      core_(core),
      encoding_(ownerEncoding) {}

bool ScriptOwnerAmf0Serializer::writeScriptValue(ScriptAtom value) {
  ScriptObject* object = atomObject(plainAtom(value));
  ScriptObjectWrapper* wrapper = object ? ScriptObjectWrapper::of(object) : nullptr;
  if (!wrapper || !core_ || !wrapper->wrapped()) return false;
  ScriptValueWriter out(core_->toplevel(), strictArrays ? 1 : 0);
  korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
  try {
    ScriptValueEncoder encoder(out, encoding_);
    encoder.writeValue(wrapper->wrapped()->toAtom());
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    // What the script world could not write goes out as undefined.
    stream.writeU8(6);
    return true;
  }
  if (encoding_ >= 3) stream.writeU8(kOwnerSwitchToAmf3);
  stream.writeBytes(out.stream.data, size_t(out.stream.position));
  return true;
}

void ScriptOwnerAmf0Serializer::script3Value(ScriptAtom* value) {
  readScriptValue(3, stream.position, value);
}

bool ScriptOwnerAmf0Serializer::readScriptDocument(uint8_t, ScriptAtom* value) {
  if (!core_) return false;
  // The decoder reads the marker itself.
  readScriptValue(0, stream.position - 1, value);
  return true;
}

void ScriptOwnerAmf0Serializer::readScriptValue(uint32_t encoding, int32_t from, ScriptAtom* value) {
  if (!core_ || from < 0 || from > stream.size) {
    stream.overrun = true;
    return;
  }
  ScriptValueReader in(core_->toplevel(), stream.data + from, stream.size - from, 0);
  in.contentVersion = legacy_.host().contentVersion();
  korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
  try {
    ScriptValueDecoder decoder(in, encoding);
    const korvex::Atom read = decoder.readValue();
    frame.endTry();
    stream.position = from + in.stream.position;
    *value = AVM1Bridge::toScriptAtom(core_, read, nullptr);
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    *value = kUndefinedValue;
    stream.overrun = true;
  }
}

}  // namespace coreplayer
