// The natives of vexil.media::Video: the constructor makes the node (a video character of the running
// movie's own, 0xfff7), the character's smoothing and deblocking flags, the size of the picture shown, and
// the attached source: a NetStream's stream or a camera shows its pictures on the node, one at a time.
#include <algorithm>

#include "media/video/camera/camera_instance.h"
#include "media/video/decode/video_display_decoder.h"
#include "media/video/natives/camera_instances.h"
#include "media/video/natives/camera_object.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/natives/video_object.h"
#include "media/video/stream/stream_video_source.h"
#include "natives/display/node_construction.h"
#include "natives/instance_glue.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/movie/node/node_draw_paths.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/bitmap_size.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kTwipsPerPixel = 20;
constexpr int32_t kDefaultWidth = 320;
constexpr int32_t kDefaultHeight = 240;

CharacterDef* videoCharacter(VideoObject* self) {
  SObject* node = self->node();
  CharacterDef* character = node ? node->character() : nullptr;
  return character && character->kind == kVideoChar ? character : nullptr;
}

// The stream the Video's source holds, null when it holds none.
NetStreamCore* attachedStream(VideoObject* self) {
  auto* stream = dynamic_cast<NetStreamObject*>(self->source.get());
  return stream ? stream->streamCore() : nullptr;
}

// A character of the running movie for a script-made Video: content of version 9 and below shares the
// movie's one; later content gets its own, whose id is retired at once so that the next Video makes another.
CharacterDef* makeVideoCharacter(ScriptPlayer* movie, int32_t width, int32_t height) {
  if (movie->swfVersion <= 9)
    if (CharacterDef* shared = movie->findCharacter(kScriptVideoId); shared && shared->kind == kVideoChar)
      return shared;
  movie->retireCharacter(kScriptVideoId, false);
  CharacterDef* character = movie->createCharacter(kScriptVideoId);
  if (!character) return nullptr;
  character->kind = kVideoChar;
  character->bounds = SRECT{0, width * kTwipsPerPixel, 0, height * kTwipsPerPixel};
  character->renderBounds = character->bounds;
  if (movie->swfVersion >= 10) movie->retireCharacter(kScriptVideoId, false);
  return character;
}

}  // namespace

korvex::ScriptObject* createVideoInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<VideoObject>(classObject);
}

void dispatchVideoRenderStateEvent(SObject* node, bool accelerated, const char* codecInfo) {
  auto* video = node ? dynamic_cast<VideoObject*>(node->getScriptObject()) : nullptr;
  // A stream's pictures: the stream tells its display how they are drawn.
  if (!video || attachedStream(video)) return;
  korvex::AvmCore* core = video->core();
  video->dispatchVideoEvent(core->internStringLatin1("renderState"), false, false,
                            core->internStringLatin1(accelerated ? "accelerated" : "software"), codecInfo);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::NetStreamObject;
using coreplayer::SObject;
using coreplayer::VideoObject;

void Video_private_ctor(VideoObject* self, int32_t width, int32_t height) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  coreplayer::ScriptPlayer* movie = toplevel->currentScriptPlayerOrThrow();
  const int32_t version = movie ? int32_t(movie->swfVersion) : 0;
  if (!coreplayer::isBitmapSizeAllowed(version, width, height))
    toplevel->throwRangeError(coreplayer::kIndexOutOfBounds);
  SObject* node = self->node();
  if (width && height) {
    self->width = width;
    self->height = height;
  } else if (node && node->character()) {
    const coreplayer::SRECT& bounds = node->character()->bounds;
    self->width = bounds.width() / coreplayer::kTwipsPerPixel;
    self->height = bounds.height() / coreplayer::kTwipsPerPixel;
  } else {
    self->width = coreplayer::kDefaultWidth;
    self->height = coreplayer::kDefaultHeight;
  }
  if (!node && movie) {
    coreplayer::CharacterDef* character = coreplayer::makeVideoCharacter(movie, self->width, self->height);
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
    node = character ? core->createNodeForScriptObject(self, character, nullptr) : nullptr;
    if (node) self->setSObject(node);
  }
  // A library symbol of another kind linked to the class is damaged content.
  if (node && node->kind() != coreplayer::kVideoChar) coreplayer::rejectContent(self);
}

int32_t Video_get_deblocking(VideoObject* self) {
  coreplayer::CharacterDef* character = coreplayer::videoCharacter(self);
  return character ? (character->kindData.video.flags & coreplayer::kVideoDeblocking) >> 1 : 0;
}

void Video_set_deblocking(VideoObject* self, int32_t value) {
  coreplayer::CharacterDef* character = coreplayer::videoCharacter(self);
  if (!character) return;
  const int32_t level = std::clamp(value, 0, coreplayer::kHighestVideoDeblocking);
  uint8_t& flags = character->kindData.video.flags;
  flags = uint8_t((flags & ~coreplayer::kVideoDeblocking) | (level << 1));
}

bool Video_get_smoothing(VideoObject* self) {
  coreplayer::CharacterDef* character = coreplayer::videoCharacter(self);
  return character && (character->kindData.video.flags & coreplayer::kVideoSmoothing);
}

void Video_set_smoothing(VideoObject* self, bool value) {
  // Only switching it off takes effect.
  coreplayer::CharacterDef* character = coreplayer::videoCharacter(self);
  if (character && !value) character->kindData.video.flags &= ~coreplayer::kVideoSmoothing;
}

int32_t Video_get_videoWidth(VideoObject* self) {
  SObject* node = self->node();
  auto* decoder = node ? dynamic_cast<coreplayer::NodeVideoDecoder*>(node->videoSource()) : nullptr;
  return decoder ? decoder->videoWidth() : 0;
}

int32_t Video_get_videoHeight(VideoObject* self) {
  SObject* node = self->node();
  auto* decoder = node ? dynamic_cast<coreplayer::NodeVideoDecoder*>(node->videoSource()) : nullptr;
  return decoder ? decoder->videoHeight() : 0;
}

void Video_clear(VideoObject* self) {
  SObject* node = self->node();
  auto* display = node ? dynamic_cast<coreplayer::StreamDisplay*>(node->videoSource()) : nullptr;
  if (!display) return;
  display->clearPicture();
  node->setDirty(SObject::kChanged);
}

void Video_attachNetStream(VideoObject* self, NetStreamObject* netStream) {
  coreplayer::NetStreamCore* previous = coreplayer::attachedStream(self);
  self->source = netStream;
  SObject* node = self->node();
  if (!node) return;
  coreplayer::ScriptObject* twin = netStream ? netStream->legacyObject() : nullptr;
  coreplayer::NetStreamCore* stream =
      twin && twin->kind == coreplayer::kObjectNetStream ? netStream->streamCore() : nullptr;
  if (netStream && !stream) return;
  if (stream && stream == previous && stream->shownDisplay() == node) return;
  if (coreplayer::CameraInstance* camera = coreplayer::shownCamera(node)) camera->detachVideo(node);
  if (previous) previous->detachDisplay(node);
  if (stream) stream->attachDisplay(node, true);
}

void Video_attachCamera(VideoObject* self, coreplayer::CameraObject* camera) {
  coreplayer::cameraPermissionGuard(self);
  coreplayer::NetStreamCore* previous = coreplayer::attachedStream(self);
  self->source = camera;
  SObject* node = self->node();
  if (!node) return;
  coreplayer::CameraInstance* shown = coreplayer::shownCamera(node);
  coreplayer::PlayerCamera* instance = camera ? camera->instance() : nullptr;
  if (camera && !instance) return;
  if (instance && static_cast<coreplayer::CameraInstance*>(instance) == shown) return;
  if (shown) shown->detachVideo(node);
  if (previous) previous->detachDisplay(node);
  if (instance) instance->attachVideo(node);
}

}  // namespace scripts_platform::natives
