// Class 2104, the legacy Microphone: getting a microphone of the player and the device names, the setters of
// the engine's settings and the object's read-only properties. An object that is not one of the player's
// bound microphones changes nothing and reads undefined.
#include <algorithm>
#include <string>

#include "legacy/natives/native_call.h"
#include "media/sound/platform_microphone.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/microphone_instances.h"

namespace coreplayer {

namespace {

enum MicrophoneMethod : uint64_t {
  kSetSilenceLevel = 0,
  kSetRate = 1,
  kSetGain = 2,
  kSetUseEchoSuppression = 3,
  kSetCodec = 4,
  kSetFramesPerPacket = 5,
  kSetEncodeQuality = 6,
  kGet = 200,
  kNames = 201,
};

// An object argument becomes its number in place.
void toNumberArgument(LegacyBridge& bridge, NativeCallInfo& call, int32_t i) {
  if (call.argc > i && atomKind(call.args[i]) == kKindObject)
    callArguments(call)[i] = bridge.numberToAtom(bridge.toNumber(call.args[i], false));
}

ScriptAtom property(LegacyBridge& bridge, CorePlayer* player, MicrophoneInstanceManager& mics,
                    PlayerMicrophone& m, int32_t which) {
  PlatformMicrophone& e = *m.engine();
  switch (which) {
    case kMicrophoneIndex:
      return bridge.numberToAtom(e.index());
    case kMicrophoneActivityLevel:
      return bridge.numberToAtom(m.activityLevel());
    case kMicrophoneName:
      return mics.nameAtom(e.index());
    case kMicrophoneSilenceLevel:
      return bridge.numberToAtom(e.silenceLevel());
    case kMicrophoneSilenceTimeout:
      return bridge.numberToAtom(e.silenceTimeout());
    case kMicrophoneRate:
      return bridge.numberToAtom(e.rate());
    case kMicrophoneGain:
      return bridge.numberToAtom(e.gain());
    case kMicrophoneUseEchoSuppression:
      return bridge.numberToAtom(e.useEchoSuppression() ? 1 : 0);
    case kMicrophoneMuted:
      return boolAtom(m.muted());
    case kMicrophoneCodec:
      return newTextValue(player, e.codec().c_str());
    case kMicrophoneFramesPerPacket:
      return bridge.numberToAtom(e.framesPerPacket());
    case kMicrophoneEncodeQuality:
      return bridge.numberToAtom(e.encodeQuality());
    default:
      return kUndefinedValue;
  }
}

void legacyMicrophoneNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  MicrophoneInstanceManager* mics = call.player ? call.player->microphones.get() : nullptr;
  if (!bridge || !mics) return;
  if (call.index == kGet) {
    call.result = mics->getMicrophone(given(call, 0) ? bridge->atomToInt(call.args[0]) : -1);
    return;
  }
  if (call.index == kNames) {
    call.result = mics->names();
    return;
  }
  if (call.index == kSetSilenceLevel) toNumberArgument(*bridge, call, 1);
  if (call.index <= kSetEncodeQuality && call.index != kSetUseEchoSuppression && call.index != kSetCodec)
    toNumberArgument(*bridge, call, 0);
  resolveReceiver(*bridge, call);
  PlayerMicrophone* m = mics->findInstance(call.thisValue);
  if (!m || !m->engine()) return;
  PlatformMicrophone& e = *m->engine();
  if (call.index >= kMicrophonePropertyCodes) {
    const uint64_t code = call.index - kMicrophonePropertyCodes;
    if (code % 2 == 0 && code / 2 < kMicrophonePropertyCount)
      call.result = property(*bridge, call.player, *mics, *m, int32_t(code / 2));
    return;
  }
  if (call.argc < 1) return;
  switch (call.index) {
    case kSetSilenceLevel:
      e.setSilenceLevel(std::clamp(bridge->toNumber(call.args[0], false), 0.0, 100.0),
                        call.argc > 1 ? bridge->atomToInt(call.args[1]) : -1);
      break;
    case kSetRate:
      e.setRate(bridge->atomToInt(call.args[0]));
      break;
    case kSetGain:
      e.setGain(bridge->toNumber(call.args[0], false));
      break;
    case kSetUseEchoSuppression:
      e.setUseEchoSuppression(bridge->atomToBoolean(call.args[0]), true);
      break;
    case kSetCodec:
      if (const uint32_t kind = atomKind(call.args[0]); kind == kKindString || kind == kKindName)
        m->setCodec(valueText(*bridge, call.args[0]));
      break;
    case kSetFramesPerPacket:
      e.setFramesPerPacket(bridge->atomToInt(call.args[0]));
      break;
    case kSetEncodeQuality:
      e.setEncodeQuality(bridge->atomToInt(call.args[0]));
      break;
    default:
      break;
  }
}

const bool microphoneRegistered = registerLegacyNativeClass(kLegacyMicrophoneClass, &legacyMicrophoneNative);

}  // namespace

}  // namespace coreplayer
