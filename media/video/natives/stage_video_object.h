// The native halves of vexil.media::StageVideo: the class object (`StageVideoClass`) and the instances
// (`StageVideoObject`), made by the player only. A StageVideo keeps what a script sets of the video plane
// behind the stage (the viewport, pan, zoom and depth), the attached source, the colour-space names it
// answered and, once a platform plane is bound to it, that plane. The stage makes one for each plane record
// of its View and links the two: the record shows what the StageVideo sets, and the View's clearing of its
// records detaches the StageVideo from its source, frame provider and stage. Header only apart from the
// natives' library, so that the platform library's generated tables see the complete types.
#pragma once

#include <cstdint>
#include <memory>

#include "media/video/stream/platform_video_output.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/view/stage_video_planes.h"
#include "player/movie/geom/srect.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class Toplevel;
}

namespace coreplayer {

class IVideoPlane;
class NetStreamCore;
class SObject;
class VideoDisplayDecoder;
class View;

class StageVideoClass : public korvex::ClassClosure {
 public:
  explicit StageVideoClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

class StageVideoObject : public EventDispatcherObject, public StageVideoPlaneOwner {
 public:
  StageVideoObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~StageVideoObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    EventDispatcherObject::gcTrace(gc, cursor);
    source.trace(gc);
    colorSpaceNames.trace(gc);
    return false;
  }

  // Sends "renderState" to the listeners: status 2 "accelerated", 1 "software", else "unavailable", and the
  // name of the colour space. The codec text goes along only for a root movie of the maker's own domain.
  void dispatchRenderState(int32_t status, int32_t colorSpace, const char* codecInfo = nullptr);
  // The attached stream no longer shows on the stage node, and there is no source.
  void detachSource();
  // The decoder that delivers frames to this stage video; null when it stops: the video is no longer
  // rendered, and the view releases the plane of this stage video.
  void setFrameProvider(VideoDisplayDecoder* provider);
  // The last "renderState" ("unavailable", "Unknown"), then no source, provider, platform playback or
  // stage node.
  void detach();

  // The View's plane records: its record is cleared (the stage video detaches), or went with the View.
  void planeRecordCleared() override;
  void planeRecordGone() override { linkedView = nullptr; }

  // The part of the decoded video shown, in video pixels (the output layout's).
  SRECT shownRect{0, 0, 0, 0};
  // The viewPort in stage coordinates: x, y, right, bottom (right and bottom exclusive).
  double viewPort[4] = {0, 0, 0, 0};
  double origin[2] = {0, 0};
  // The viewPort in device pixels, kept by the view's layout.
  SRECT viewPortPixels{0, 0, 0, 0};
  double pan[2] = {0, 0};
  double zoom[2] = {1, 1};
  int32_t depth = 0;
  // The platform surface shows video.
  bool visible = false;
  // A decoder's frames are rendered on the plane.
  bool rendering = false;
  // The Vector of String that colorSpaces answers, made on first use.
  QZgc::RCMember<korvex::ScriptObject> colorSpaceNames;
  // The stage video's display-list node (none until the stage gives it one).
  SObject* displayNode = nullptr;
  // The attached NetStream or Camera.
  QZgc::RCMember<korvex::ScriptObject> source;
  // The platform plane bound to this StageVideo, and the stream core attached to it.
  IVideoPlane* plane = nullptr;
  NetStreamCore* feedingStream = nullptr;
  // The decoder that delivers frames (not owned).
  VideoDisplayDecoder* frameProvider = nullptr;
  // The View whose plane record serves this StageVideo (null when none does): what a script sets is copied
  // into that record on each layout request.
  View* linkedView = nullptr;
  // How many times the view was marked for layout (with a display node, its view's needs-layout flag).
  int32_t layoutRequests = 0;
  // What the feeding stream's local controller plays a platform file through: the stage video view made
  // for this StageVideo (stage_video_view_host.h).
  std::shared_ptr<PlatformVideoOutput> platformOutput;
};

// The View of the stage video's display node (null without a node); for the stage's node, the View whose
// record serves the stage video.
View* stageVideoView(StageVideoObject* stageVideo);
// The stage video's plane record takes what its script set, and the View of the stage video's node marks its
// stage-video layout (counted in `layoutRequests` either way).
void requestStageVideoLayout(StageVideoObject* stageVideo);
// The part of the feeding stream's video the StageVideo shows in its viewport (clipped by `clip` when given),
// as zoom and pan choose it: stored in `shownRect`. Nothing without a feeding stream that has a decoder.
// The stream's own decoders never show on a plane of their own here, so the viewport's pixels map onto the
// video's by the viewport's scale.
void layoutVideoOutput(StageVideoObject* stageVideo, const SRECT* clip);

// A new StageVideo of the toplevel's platform library, made natively (the class cannot be constructed by
// script); null when the library lacks the class. Weak, so that an executable without the StageVideo natives
// still links.
[[gnu::weak]] StageVideoObject* createStageVideoObject(korvex::Toplevel* toplevel);
// The StageVideo of the View's plane record at `index`, shown through the stage's node and linked to the
// record (null when the library lacks the class). Weak, as above.
[[gnu::weak]] StageVideoObject* createStageVideoForPlane(korvex::Toplevel* toplevel, SObject* stageNode,
                                                         View* view, int32_t index);

}  // namespace coreplayer
