// The one-line natives whose class has no native object of its own: the automation members, which do
// nothing (StageCapture's getters answer null or 0 whatever was set), and FileReference's root-player check.
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/toplevel.h"

namespace scripts_platform::natives {

using coreplayer::StageCaptureObject;

void ActionGenerator_generateActions(coreplayer::ActionGeneratorObject*, korvex::ArrayObject*) {}

void StageCapture_capture(StageCaptureObject*, korvex::String*) {}
void StageCapture_cancel(StageCaptureObject*) {}
coreplayer::BitmapDataObject* StageCapture_captureBitmapData(StageCaptureObject*) {
  return nullptr;
}
korvex::String* StageCapture_get_fileNameBase(StageCaptureObject*) {
  return nullptr;
}
void StageCapture_set_fileNameBase(StageCaptureObject*, korvex::String*) {}
coreplayer::RectangleObject* StageCapture_get_clipRect(StageCaptureObject*) {
  return nullptr;
}
void StageCapture_set_clipRect(StageCaptureObject*, coreplayer::RectangleObject*) {}
korvex::String* StageCapture_get_captureSource(StageCaptureObject*) {
  return nullptr;
}
void StageCapture_set_captureSource(StageCaptureObject*, korvex::String*) {}
double StageCapture_get_capturePTS(StageCaptureObject*) {
  return 0;
}
void StageCapture_set_capturePTS(StageCaptureObject*, double) {}

// "This feature is not available within this context." unless the caller's player is the root player.
void FileReference_static_private__ensureIsRootPlayer(coreplayer::FileReferenceClass* self) {
  constexpr int32_t kNotAvailableInThisContext = 3731;
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(self->core())->player();
  if (!player || !player->isRootPlayer())
    self->toplevel()->throwIllegalOperationError(kNotAvailableInThisContext);
}

}  // namespace scripts_platform::natives
