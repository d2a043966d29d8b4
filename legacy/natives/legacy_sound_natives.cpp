// Class 500, the legacy Sound: binding an object as a sound of a target clip (or of the whole movie) and
// its volume, pan and channel transform, which are the target timeline's stream-sound transform or, without
// a target, the player's. The mixer takes a changed transform on its next pass. Changing a transform needs
// access to the owner's content.
#include <string>

#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacySoundClass = 500;

enum SoundMethod : uint64_t {
  kPan = 0,
  kTransform = 1,
  kVolume = 2,
  kSetPan = 3,
  kSetTransform = 4,
  kSetVolume = 5,
  kConstructor = 17,
  kGetCheckPolicyFile = 18,
  kSetCheckPolicyFile = 19,
};

// The native record of a Sound object.
class SoundRecord : public QZgc::GCObject {
 public:
  static SoundRecord* make(QZgc::GC* gc) {
    constexpr uint32_t flags = QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced | QZgc::kCanFail;
    void* memory = gc->alloc(sizeof(SoundRecord), flags);
    return memory ? new (memory) SoundRecord : nullptr;
  }
  bool gcTrace(QZgc::GC*, size_t) override { return false; }

  std::string targetPath;  // empty: the whole movie
  int32_t soundId = -1;
  int32_t soundLevel = -1;
  uint8_t state = 1;
  bool checkPolicyFile = false;
};

SoundRecord* soundRecordOf(ScriptObject* o) {
  if (!o || o->kind != kObjectSound) return nullptr;
  const ObjectAuxiliary* aux = o->auxiliaryRecord(false);
  if (!aux || !aux->nativeDataTraced()) return nullptr;
  return dynamic_cast<SoundRecord*>(reinterpret_cast<QZgc::GCObject*>(aux->nativeData()));
}

// The five values of a transform, in the order volume, ll, lr, rl, rr (lr: the right input in the left
// output); the gains as a script object lists them, with their places among the five.
constexpr const char* kGainNames[] = {"ll", "lr", "rr", "rl"};
constexpr int kGainAt[] = {1, 2, 4, 3};

struct TransformRef {
  int32_t* values = nullptr;
  QZgc::GCObject* owner = nullptr;
};

bool chooseTransform(LegacyBridge& bridge, NativeCallInfo& call, const SoundRecord& record,
                     TransformRef* out) {
  CorePlayer* player = call.player;
  if (!record.targetPath.empty()) {
    ScriptObject* from = call.target ? call.target : bridge.host().movieObject(player->rootMovie());
    ScriptObject* target = from ? bridge.resolveTarget(from, record.targetPath.c_str(), 0, nullptr) : nullptr;
    SObject* node = target ? target->getDisplayObject() : nullptr;
    ScriptThread* timeline = node ? node->timeline() : nullptr;
    if (!timeline) return false;
    out->values = timeline->getStreamSoundState()->volumes;
    out->owner = target->securityContext();
    return true;
  }
  static_assert(sizeof(SoundXform) == 5 * sizeof(int32_t));
  out->values = &player->globalSoundXform.volume;
  ScriptPlayer* root = player->rootMovie();
  out->owner = root ? player->movieSecurityContext(root) : nullptr;
  return true;
}

int32_t panOf(const int32_t* v) {
  const int32_t ll = v[1], rr = v[4];
  if (ll == 100) return rr == 100 ? 0 : (rr < 0 ? -rr : rr) - 100;
  return 100 - (ll < 0 ? -ll : ll);
}

void constructSound(LegacyBridge& bridge, NativeCallInfo& call, ScriptObject* self) {
  if (!isPlainObject(self)) return;
  SoundRecord* record = SoundRecord::make(QZgc::gcOf(self));
  if (!record) return;
  if (given(call, 0) && atomKind(call.args[0]) != kKindNull)
    record->targetPath = argumentText(bridge, call, 0);
  self->kind = kObjectSound;
  self->setNativePointer(record);
}

void legacySoundNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
  if (call.index == kConstructor) {
    if (self) constructSound(*bridge, call, self);
    return;
  }
  SoundRecord* record = soundRecordOf(self);
  if (!record) return;
  CorePlayer* player = call.player;
  ScriptAtom* args = callArguments(call);
  if ((call.index == kSetPan || call.index == kSetVolume) && call.argc > 0) {
    args[0] = bridge->numberToAtom(bridge->toNumber(args[0], false));
  }
  if (call.index == kGetCheckPolicyFile) {
    call.result = boolAtom(record->checkPolicyFile);
    return;
  }
  if (call.index == kSetCheckPolicyFile) {
    if (call.argc > 0) record->checkPolicyFile = bridge->atomToBoolean(args[0]);
    return;
  }
  TransformRef t;
  if (call.index > kSetVolume || !chooseTransform(*bridge, call, *record, &t)) return;
  int32_t* v = t.values;
  const bool changes = call.index >= kSetPan;
  if (changes && t.owner && player->accessResult(player->currentSecurityContext, t.owner) != 1) return;
  switch (call.index) {
    case kPan:
      call.result = bridge->numberToAtom(panOf(v));
      break;
    case kTransform: {
      ScriptObject* o = bridge->createScriptObject(4);
      if (!o) break;
      for (int i = 0; i < 4; i++)
        o->setSlot(player->internName(kGainNames[i]), bridge->numberToAtom(v[kGainAt[i]]), 0);
      call.result = objectAtom(o);
      break;
    }
    case kVolume:
      call.result = bridge->numberToAtom(v[0]);
      break;
    case kSetPan: {
      v[1] = 100;
      v[2] = 0;
      v[3] = 0;
      v[4] = 100;
      if (call.argc == 0) break;
      const int32_t p = bridge->atomToInt(args[0]);
      if (p > 0) v[1] = 100 - p;
      if (p < 0) v[4] = 100 + p;
      break;
    }
    case kSetTransform: {
      ScriptObject* o = call.argc > 0 ? designatedObject(*bridge, args[0]) : nullptr;
      if (!o) break;
      for (int i = 0; i < 4; i++) {
        ScriptAtom value = kUndefinedValue;
        bridge->getPropertyByName(o, kGainNames[i], &value, 0, nullptr);
        if (atomKind(value) != kKindUndefined) v[kGainAt[i]] = bridge->atomToInt(value);
      }
      break;
    }
    case kSetVolume:
      v[0] = call.argc > 0 ? bridge->atomToInt(args[0]) : 0;
      break;
    default:
      break;
  }
}

const bool soundRegistered = registerLegacyNativeClass(kLegacySoundClass, &legacySoundNative);

}  // namespace

}  // namespace coreplayer
