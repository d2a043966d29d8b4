// The MovieClip natives: play and stop, the seeks by frame number, label and scene, frame scripts, the
// frame, label and scene queries and the two legacy flags. Script frame numbers count from 1 within the
// current scene; the timeline counts frames from 0 over the whole clip, and its scene and label list (null
// without scene data) holds those indices. The seeks themselves are MovieClipObject's
// (movie_clip_object.cpp).
#include <cmath>
#include <string>
#include <vector>

#include "natives/display/frame_label_object.h"
#include "natives/display/sprite_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "player/movie/timeline/script_thread.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;

constexpr int32_t kTooFewArguments = 2001;
constexpr int32_t kSceneNotFound = 2108;
constexpr int32_t kLabelNotFound = 2109;
constexpr int kFrameLabelTag = 43;

using Scene = SceneLabelData::Scene;
using Label = SceneLabelData::Label;

ScriptThread* timelineOf(MovieClipObject* clip) {
  SObject* node = clip->node();
  return node ? node->timeline() : nullptr;
}

korvex::String* stringOf(korvex::ScriptObject* self, const std::string& text) {
  return coreOf(self)->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

std::string utf8Of(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

[[noreturn]] void throwArgumentError(korvex::ScriptObject* self, int32_t code,
                                     std::initializer_list<korvex::String*> args) {
  coreOf(self)->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kArgumentErrorClassIndex), code,
                                   args);
}

// The scene holding the current frame: the last whose start is not after it; null without scene data.
const Scene* currentSceneOf(ScriptThread* t) {
  const SceneLabelData* data = t->sceneData.get();
  if (!data || data->scenes.empty()) return nullptr;
  const Scene* found = &data->scenes.front();
  for (const Scene& s : data->scenes)
    if (s.offset <= t->currentFrame) found = &s;
  return found;
}

int32_t sceneIndexOf(ScriptThread* t, const Scene* scene) {
  return scene ? int32_t(scene - t->sceneData->scenes.data()) : 0;
}

bool inScene(const Scene& scene, int32_t frame) {
  return frame >= scene.offset && int64_t(frame) < int64_t(scene.offset) + scene.frameCount;
}

// The frame labels of a timeline without scene data: its loaded frames' label tags, in order.
std::vector<Label> scannedLabels(ScriptThread* t) {
  std::vector<Label> labels;
  SwfBitParser p = t->parser;
  p.position = static_cast<int32_t>(t->firstTagPosition);
  int32_t frame = 0;
  for (;;) {
    const int32_t code = p.readTagHeader(t->bytesLoaded, nullptr);
    if (code <= 0) return labels;
    if (code == 1) {
      frame++;
    } else if (code == kFrameLabelTag) {
      const char* text = p.readString();
      if (text && p.position <= p.end) labels.push_back({frame, text});
    }
    p.position = p.end;
  }
}

// The timeline frame index that a script's frame (a number, a numeric string or a label) names in the
// scene (null: the current one).
int32_t targetFrame(MovieClipObject* self, ScriptThread* t, korvex::Atom frame, korvex::String* sceneName) {
  const SceneLabelData* data = t->sceneData.get();
  const Scene* scene = nullptr;
  if (sceneName) {
    if (data)
      for (const Scene& s : data->scenes)
        if (sceneName->equals(stringOf(self, s.name))) {
          scene = &s;
          break;
        }
    if (!scene) throwArgumentError(self, kSceneNotFound, {sceneName});
  } else {
    scene = currentSceneOf(t);
  }
  const int64_t base = scene ? scene->offset : 0;
  auto clamp = [](int64_t v) { return int32_t(std::max<int64_t>(std::min<int64_t>(v, INT32_MAX), -1)); };
  if (korvex::isInteger(frame)) return clamp(base + korvex::atomInteger(frame) - 1);
  korvex::String* text = coreOf(self)->atomToString(frame);
  const double number = korvex::AvmCore::toNumber(text->toAtom());
  if (!std::isnan(number)) {
    const double whole = std::trunc(number);
    return clamp(base + (std::isfinite(whole) ? int64_t(std::clamp(whole, -4e18, 4e18)) : 0) - 1);
  }
  if (scene) {
    for (const Label& l : data->labels)
      if (inScene(*scene, l.frame) && text->equals(stringOf(self, l.name))) return l.frame;
    throwArgumentError(self, kLabelNotFound, {text, stringOf(self, scene->name)});
  }
  // Without scene data the loaded frames are searched for the label (exact bytes); a missing one seeks to
  // the first frame.
  return t->findFrameLabel(utf8Of(text).c_str(), int32_t(base), true);
}

void gotoFrame(MovieClipObject* self, korvex::Atom frame, korvex::String* scene, bool play) {
  ScriptThread* t = timelineOf(self);
  if (!t) return;
  self->seek(targetFrame(self, t, frame, scene), play);
}

// A FrameLabel of a name and a frame number (1-based in its scene), tied to the clip's scene start.
korvex::Atom newFrameLabel(MovieClipObject* self, const std::string& name, int32_t frame,
                           int32_t sceneOffset) {
  korvex::ClassClosure* cls = toplevelOf(self)->platformClass(ids::kClass_FrameLabel);
  korvex::Atom argv[3] = {cls->toAtom(), stringOf(self, name)->toAtom(), korvex::intToAtom(frame)};
  korvex::Atom made = cls->construct(2, argv);
  if (auto* label = dynamic_cast<FrameLabelObject*>(
          reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made)))) {
    label->sceneOffset = sceneOffset;
    label->setClip(self->node());
  }
  return made;
}

korvex::ScriptObject* newScene(MovieClipObject* self, const std::string& name, korvex::ArrayObject* labels,
                               int32_t frameCount) {
  korvex::ClassClosure* cls = toplevelOf(self)->platformClass(ids::kClass_Scene);
  korvex::Atom argv[4] = {cls->toAtom(), stringOf(self, name)->toAtom(), labels->toAtom(),
                          korvex::intToAtom(frameCount)};
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(3, argv)));
}

// The Scene of a scene of the list, or (null) the one scene of a timeline without scene data.
korvex::ScriptObject* sceneObject(MovieClipObject* self, ScriptThread* t, const Scene* scene) {
  korvex::ArrayObject* labels = korvex::ArrayClass::of(self->toplevel())->newArray();
  if (!scene) {
    for (const Label& l : scannedLabels(t)) labels->push(newFrameLabel(self, l.name, l.frame + 1, 0));
    return newScene(self, std::string(), labels, t->frameCount);
  }
  for (const Label& l : t->sceneData->labels)
    if (inScene(*scene, l.frame))
      labels->push(newFrameLabel(self, l.name, l.frame - scene->offset + 1, scene->offset));
  return newScene(self, scene->name, labels, scene->frameCount);
}

korvex::String* labelOrNull(MovieClipObject* self, const char* text) {
  return text ? stringOf(self, text) : nullptr;
}

void seekNeighbourScene(MovieClipObject* self, int32_t step) {
  ScriptThread* t = timelineOf(self);
  if (!t) return;
  const Scene* current = currentSceneOf(t);
  if (!current) return self->seek(0, true);
  const auto& scenes = t->sceneData->scenes;
  const int32_t index = sceneIndexOf(t, current) + step;
  const bool inside = index >= 0 && index < int32_t(scenes.size());
  self->seek(inside ? scenes[size_t(index)].offset : current->offset, true);
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using namespace coreplayer;

void MovieClip_play(MovieClipObject* self) {
  if (ScriptThread* t = timelineOf(self)) {
    t->play(false);
    self->setPlaying(true);
  }
}

void MovieClip_stop(MovieClipObject* self) {
  if (ScriptThread* t = timelineOf(self)) {
    t->stopPlaying();
    self->setPlaying(false);
  }
}

void MovieClip_nextFrame(MovieClipObject* self) {
  if (ScriptThread* t = timelineOf(self)) self->seek(t->currentFrame + 1, false);
}

void MovieClip_prevFrame(MovieClipObject* self) {
  if (ScriptThread* t = timelineOf(self)) self->seek(t->currentFrame - 1, false);
}

void MovieClip_gotoAndPlay(MovieClipObject* self, Atom frame, korvex::String* scene) {
  gotoFrame(self, frame, scene, true);
}

void MovieClip_gotoAndStop(MovieClipObject* self, Atom frame, korvex::String* scene) {
  gotoFrame(self, frame, scene, false);
}

void MovieClip_nextScene(MovieClipObject* self) {
  seekNeighbourScene(self, 1);
}

void MovieClip_prevScene(MovieClipObject* self) {
  seekNeighbourScene(self, -1);
}

void MovieClip_addFrameScript(MovieClipObject* self, Atom* args, uint32_t argsCount) {
  PlayerAvmCore* core = coreOf(self);
  if (argsCount < 2 || argsCount % 2 != 0)
    throwArgumentError(self, kTooFewArguments,
                       {core->intToString(int32_t(argsCount)), core->intToString(int32_t(argsCount + 1))});
  for (uint32_t i = 0; i + 1 < argsCount; i += 2)
    self->setFrameScript(korvex::AvmCore::toInt32(args[i]), args[i + 1]);
  if (self->hasFrameScriptForCurrentFrame()) core->queueForFrameScript(self->node());
}

int32_t MovieClip_get_currentFrame(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  if (!t) return 0;
  const Scene* scene = currentSceneOf(t);
  return t->currentFrame - (scene ? scene->offset : 0) + 1;
}

int32_t MovieClip_get_totalFrames(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  return t ? t->frameCount : 0;
}

int32_t MovieClip_get_framesLoaded(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  if (!t) return 0;
  ScriptPlayer* movie = t->rootMovie.get();
  // A movie's main timeline counts the frames that arrived; any other clip is whole.
  if (movie && static_cast<ScriptThread*>(movie) == t)
    return std::min(movie->lastLoadedFrame + 1, t->frameCount);
  return t->frameCount;
}

korvex::String* MovieClip_get_currentLabel(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  if (!t) return nullptr;
  if (const SceneLabelData* data = t->sceneData.get()) {
    const Label* found = nullptr;
    for (const Label& l : data->labels)
      if (l.frame <= t->currentFrame) found = &l;
    return found ? stringOf(self, found->name) : nullptr;
  }
  return labelOrNull(self, t->currentLabel());
}

korvex::String* MovieClip_get_currentFrameLabel(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  if (!t) return nullptr;
  if (const SceneLabelData* data = t->sceneData.get()) {
    for (const Label& l : data->labels)
      if (l.frame == t->currentFrame) return stringOf(self, l.name);
    return nullptr;
  }
  return labelOrNull(self, t->frameLabelAt(t->currentFrame));
}

korvex::ArrayObject* MovieClip_get_scenes(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  if (!t) return nullptr;
  korvex::ArrayObject* out = korvex::ArrayClass::of(self->toplevel())->newArray();
  const SceneLabelData* data = t->sceneData.get();
  if (!data || data->scenes.empty()) {
    out->push(sceneObject(self, t, nullptr)->toAtom());
    return out;
  }
  for (const Scene& s : data->scenes) out->push(sceneObject(self, t, &s)->toAtom());
  return out;
}

korvex::ScriptObject* MovieClip_get_currentScene(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  return t ? sceneObject(self, t, currentSceneOf(t)) : nullptr;
}

bool MovieClip_get_isPlaying(MovieClipObject* self) {
  ScriptThread* t = timelineOf(self);
  return t && t->frameCount > 1 && self->playing();
}

bool MovieClip_get_enabled(MovieClipObject* self) {
  SObject* node = self->node();
  return node ? node->getAvm1Property("enabled", true) : true;
}

void MovieClip_set_enabled(MovieClipObject* self, bool value) {
  SObject* node = self->node();
  if (!node || node->getAvm1Property("enabled", true) == value) return;
  InteractiveObject::setLegacyFlag(self, InteractiveObject::kEnabled, value);
}

bool MovieClip_get_trackAsMenu(MovieClipObject* self) {
  SObject* node = self->node();
  return node && node->getTrackAsMenu();
}

void MovieClip_set_trackAsMenu(MovieClipObject* self, bool value) {
  InteractiveObject::setLegacyFlag(self, InteractiveObject::kTrackAsMenu, value);
}

}  // namespace scripts_platform::natives
