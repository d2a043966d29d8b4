// Class 667, the old video object: the source attached to it, the clearing of its picture, the size the
// decoder reports, and the smoothing and deblocking settings of the node's video record (the flags byte of
// its video definition: bit 0 smoothing, bits 1 to 3 deblocking). Every method but the constructor needs a
// video object (kind 17) whose node shows a video definition.
//
// The attached source is the video object's native link (a NetStream, kind 16, or a camera, kind 12), and
// its native data word is 1 while that source is a stream. Neither kind has a stream or a capture behind it
// yet, so attaching keeps only this record.
#include <cmath>

#include "legacy/natives/native_call.h"
#include "player/core/legacy/native_classes.h"
#include "player/movie/node/node_draw_paths.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyVideoClass = 667;
constexpr uint8_t kObjectVideo = 17;
constexpr uint8_t kObjectCamera = 12;
constexpr uint8_t kObjectNetStream = 16;

enum VideoMethod : uint64_t {
  kVideoConstructor = 0,
  kVideoAttachVideo = 1,
  kVideoClear = 2,
  kVideoGetWidth = 32,
  kVideoGetHeight = 34,
  kVideoGetSmoothing = 36,
  kVideoSetSmoothing = 37,
  kVideoGetDeblocking = 38,
  kVideoSetDeblocking = 39,
};

constexpr const char* kVideoAccessors[] = {"width", "height", "smoothing", "deblocking", ""};

// The source of a different kind replaces the one attached; a value that is no object detaches it.
void attachSource(ScriptObject* video, ScriptAtom value) {
  ScriptObject* source = atomKind(value) == kKindObject ? atomObject(value) : nullptr;
  if (source && source->kind != kObjectNetStream && source->kind != kObjectCamera) return;
  ObjectAuxiliary* aux = video->auxiliaryRecord(true);
  if (!aux || aux->nativeLink() == source) return;
  aux->setNativeLink(source);
  aux->setNativeData(source && source->kind == kObjectNetStream ? 1 : 0);
}

}  // namespace

void legacyVideoNative(NativeCallInfo& call) {
  LegacyBridge* bridge = callBridge(call);
  if (!bridge) return;
  if (call.index == kVideoConstructor) {
    ScriptObject* self = atomKind(call.thisValue) == kKindObject ? atomObject(call.thisValue) : nullptr;
    if (!call.constructing || !isPlainObject(self)) return;
    self->kind = kObjectVideo;
    self->addNativeProperties(kVideoAccessors, &legacyVideoNative, kVideoGetWidth);
    return;
  }
  ScriptObject* self = resolveReceiver(*bridge, call);
  SObject* node = self && self->kind == kObjectVideo ? self->getDisplayObject() : nullptr;
  CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kVideoChar) return;
  uint8_t& flags = def->kindData.video.flags;
  const ScriptAtom value = call.argc >= 1 ? call.args[0] : kUndefinedValue;
  auto* decoder = dynamic_cast<NodeVideoDecoder*>(node->videoSource());
  switch (call.index) {
    case kVideoAttachVideo:
      attachSource(self, value);
      return;
    case kVideoClear:
      node->setDirty(SObject::kChanged);
      return;
    case kVideoGetWidth:
      call.result = bridge->numberToAtom(decoder ? double(decoder->videoWidth()) : 0);
      return;
    case kVideoGetHeight:
      call.result = bridge->numberToAtom(decoder ? double(decoder->videoHeight()) : 0);
      return;
    case kVideoGetSmoothing:
      call.result = flags & kVideoSmoothing ? kTrueValue : kFalseValue;
      return;
    case kVideoSetSmoothing:
      // Only switching it off takes effect.
      if (call.argc >= 1 && !bridge->atomToBoolean(value)) flags &= ~kVideoSmoothing;
      return;
    case kVideoGetDeblocking:
      call.result = bridge->numberToAtom(double((flags & kVideoDeblocking) >> 1));
      return;
    case kVideoSetDeblocking: {
      if (call.argc < 1) return;
      const double d = std::trunc(bridge->toNumber(value, false));
      const int32_t level = d >= kHighestVideoDeblocking ? kHighestVideoDeblocking : d > 0 ? int32_t(d) : 0;
      flags = uint8_t((flags & ~kVideoDeblocking) | (level << 1));
      return;
    }
    default:
      return;
  }
}

namespace {
const bool videoRegistered = registerLegacyNativeClass(kLegacyVideoClass, &legacyVideoNative);
}  // namespace

}  // namespace coreplayer
