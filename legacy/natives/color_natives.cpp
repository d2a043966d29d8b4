// Class 700, the old colour object: its "target" member names a clip whose colour transform it reads and
// writes. Multipliers are percent on the script side and 8.8 fixed point on the node.
#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/legacy_security_context.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyColorClass = 700;

enum ColorMethod : uint64_t {
  kSetColor = 0,
  kSetTransformObject = 1,
  kGetColor = 2,
  kGetTransformObject = 3,
};

// The members of the script form, in the order getTransformObject defines them.
constexpr const char* kTransformMembers[] = {"ra", "rb", "ga", "gb", "ba", "bb", "aa", "ab"};

// The multiplier and offset of a channel: 0 red, 1 green, 2 blue, 3 alpha.
int16_t* multiplierOf(ColorTransform& t, int channel) {
  int16_t* const m[] = {&t.redMul, &t.greenMul, &t.blueMul, &t.alphaMul};
  return m[channel];
}
int16_t* offsetOf(ColorTransform& t, int channel) {
  int16_t* const a[] = {&t.redAdd, &t.greenAdd, &t.blueAdd, &t.alphaAdd};
  return a[channel];
}

// The node of the clip that the object's "target" names, from the calling clip (else the root movie); null
// when there is none or the running content may not change it (a target whose context compares wide
// domains, reached from another context).
SObject* targetNode(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  CorePlayer* player = call.player;
  ScriptAtom target = kUndefinedValue;
  if (!bridge.getPropertyByName(self, "target", &target, 0, nullptr) || atomKind(target) == kKindUndefined)
    return nullptr;
  ScriptObject* from = call.target ? call.target : bridge.host().movieObject(player->rootMovie());
  char* path = bridge.atomToCString(target);
  ScriptObject* clip = from && path ? bridge.resolveTarget(from, path, 0, nullptr) : nullptr;
  if (path) QZgc::systemFree(path);
  SObject* node = clip && clip->clipMovie() ? clip->getDisplayObject() : nullptr;
  if (!node) return nullptr;
  QZgc::GCObject* context = player->movieSecurityContext(clip->clipMovie());
  const LegacySecurityContext* record = LegacySecurityContext::from(context);
  if (record && !record->usesExactDomains() && player->currentSecurityContext &&
      player->currentSecurityContext != context)
    return nullptr;
  return node;
}

void applyTransform(SObject* node, ColorTransform t) {
  t.updateFlags();
  node->setColorTransform(t);
  node->setDirty(SObject::kChanged);
  node->flags |= SObject::kScriptControlled;
}

}  // namespace

void legacyColorNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge || call.index > kGetTransformObject) return;
  ScriptAtom* args = callArguments(call);
  if (call.argc >= 1 && call.index == kSetColor && atomKind(args[0]) == kKindObject)
    args[0] = bridge->numberToAtom(bridge->toNumber(args[0], false));
  if (call.argc >= 1 && call.index == kSetTransformObject) {
    const uint32_t kind = atomKind(args[0]);
    if (kind == kKindClip) {
      ScriptObject* clip = bridge->toScriptObject(args[0]);
      args[0] = clip ? objectAtom(clip) : kUndefinedValue;
    } else if (kind != kKindObject && kind != kKindNull) {
      args[0] = kUndefinedValue;
    }
    if (atomKind(args[0]) == kKindObject) bridge->numbersFromProperties(&args[0], kTransformMembers, 8);
  }
  ScriptObject* self = resolveReceiver(*bridge, call);
  SObject* node = self ? targetNode(*bridge, call, self) : nullptr;
  if (!node) return;
  ColorTransform t = node->colorTransform();
  switch (call.index) {
    case kSetColor: {
      if (call.argc < 1) return;
      const int32_t v = bridge->atomToInt(args[0]);
      t.redMul = t.greenMul = t.blueMul = 0;
      t.redAdd = int16_t((v >> 16) & 255);
      t.greenAdd = int16_t((v >> 8) & 255);
      t.blueAdd = int16_t(v & 255);
      applyTransform(node, t);
      return;
    }
    case kSetTransformObject: {
      ScriptObject* source = call.argc >= 1 ? atomObject(args[0]) : nullptr;
      if (!source) return;
      for (int channel = 0; channel < 4; channel++) {
        ScriptAtom value = kUndefinedValue;
        if (bridge->getPropertyByName(source, kTransformMembers[2 * channel], &value, 0, nullptr))
          *multiplierOf(t, channel) =
              int16_t(LegacyBridge::toUint32(bridge->toNumber(value, false) * 256 / 100));
        if (bridge->getPropertyByName(source, kTransformMembers[2 * channel + 1], &value, 0, nullptr))
          *offsetOf(t, channel) = int16_t(bridge->atomToInt(value));
      }
      applyTransform(node, t);
      return;
    }
    case kGetColor:
      call.result = bridge->numberToAtom(
          double((int32_t(t.redAdd) << 16) | (int32_t(t.greenAdd) << 8) | int32_t(t.blueAdd)));
      return;
    default: {
      ScriptObject* out = bridge->createScriptObject();
      for (int channel = 0; channel < 4; channel++) {
        out->setSlot(call.player->internName(kTransformMembers[2 * channel]),
                     bridge->numberToAtom(*multiplierOf(t, channel) * 100.0 / 256), 0);
        out->setSlot(call.player->internName(kTransformMembers[2 * channel + 1]),
                     intAtom(*offsetOf(t, channel)), 0);
      }
      call.result = objectAtom(out);
      return;
    }
  }
}

namespace {
const bool colorRegistered = registerLegacyNativeClass(kLegacyColorClass, &legacyColorNative);
}  // namespace

}  // namespace coreplayer
