// The stage video view of a StageVideo: a `CTStageVideoView` whose host is the StageVideo itself (held
// weakly) and its player. The stream controller that plays a file or a live stream through the platform for
// a StageVideo makes it here.
#pragma once

#include <memory>

#include "media/video/ios/stage_video_view.h"

namespace coreplayer {

class StageVideoObject;

// Null when the StageVideo serves no player or its player has no files.
std::unique_ptr<VexilVideo::CTStageVideoView> createStageVideoView(StageVideoObject* stageVideo);

// The StageVideo's platform output (made on first use), which the stream it shows registers: a platform
// playback makes the stage video view when it has none, attaches it to the stage of the StageVideo's node,
// binds it as the StageVideo's plane and plays the URL on it; the stream's close unbinds and destroys it.
std::shared_ptr<PlatformVideoOutput> stageVideoOutput(StageVideoObject* stageVideo);

}  // namespace coreplayer
