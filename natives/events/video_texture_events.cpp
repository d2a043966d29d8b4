// The VideoTexture's render-state and texture-ready events and its creation by a Stage3D context.
#include "natives/events/video_texture_events.h"

#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kTextureCreationFailed = 3684;

}  // namespace

bool VideoTextureSourceStore::takeNewFrame() {
  if (!source_) return false;
  const uint64_t frame = source_->frameNumber();
  if (frame == lastFrame_) return false;
  lastFrame_ = frame;
  return true;
}

const char* videoTextureStatusName(int32_t statusKind) {
  switch (statusKind) {
    case 2:
      return "accelerated";
    case 1:
      return "software";
    default:
      return "unavailable";
  }
}

const char* videoColorSpaceName(int32_t colorSpaceIndex) {
  static const char* const kNames[] = {"BT.601", "BT.709", "SMP240M", "USFCC", "Custom"};
  static const char* const kFullRange[] = {"BT.601 full range", "BT.709 full range", "SMP240M full range",
                                           "USFCC full range", "Custom full range"};
  if (colorSpaceIndex >= 0 && colorSpaceIndex <= 4) return kNames[colorSpaceIndex];
  if (colorSpaceIndex == 6) return "RGB";
  if (colorSpaceIndex >= 16 && colorSpaceIndex <= 20) return kFullRange[colorSpaceIndex - 16];
  return "Unknown";
}

void dispatchRenderState(int32_t statusKind, int32_t colorSpaceIndex, EventDispatcherObject* target) {
  if (!target) return;
  PlayerAvmCore* core = playerCoreOf(target);
  target->dispatchVideoTextureEvent(core->internConstantString("renderState"), false, false,
                                    core->internConstantString(videoTextureStatusName(statusKind)),
                                    core->internConstantString(videoColorSpaceName(colorSpaceIndex)),
                                    nullptr);
}

bool dispatchTextureReadyIfNew(EventDispatcherObject* target, VideoTextureSourceStore& store) {
  if (!target || !store.takeNewFrame()) return false;
  dispatchSimpleEvent(target, playerCoreOf(target)->internConstantString("textureReady"), false, false);
  return true;
}

EventDispatcherObject* createVideoTexture(VideoTextureContext& context) {
  EventDispatcherObject* texture = context.makeVideoTexture();
  if (!texture) context.contextObject()->toplevel()->throwError(kTextureCreationFailed);
  return texture;
}

}  // namespace coreplayer
