// What the node's own drawing paths (node_draw_paths.cpp) reach besides the raster context: the video
// sources a video node shows, and the receiver of straight segments that are stroked instead of filled.
// The media code derives its decoders and frame sources from these faces; every operation has a neutral
// default, so a source overrides only what it has.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/srect.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/swf/shape_color.h"

namespace coreplayer {

// A decoded picture: its size in pixels and its pixels, opaque here (the renderer that draws it knows
// their form).
struct NodeVideoPicture {
  const void* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// The stream decoder of a video node (the node's `videoSource`).
class NodeVideoDecoder : public NodeResource {
 public:
  // The output kind of a platform output that composites the video itself.
  static constexpr int32_t kPlatformComposited = 2048;

  // Brings the picture to what the node shows now, before it is drawn (an embedded video stream's frame at
  // the node's ratio).
  virtual void prepareFrame(SObject* node) {}
  // The current decoded picture; false when there is none.
  virtual bool currentPicture(NodeVideoPicture* out) { return false; }
  virtual bool ready() const { return false; }
  virtual bool smoothing() const { return false; }
  // The size of the video in pixels.
  virtual int32_t videoWidth() const { return 0; }
  virtual int32_t videoHeight() const { return 0; }
  // The platform's own output of the video, when it has one: its mode (1 and 4 place it on the display) and
  // its kind.
  virtual bool hasPlatformOutput() const { return false; }
  virtual int32_t outputMode() const { return 0; }
  virtual int32_t outputKind() const { return 0; }
  // The platform output lies on an overlay below the display: the node leaves a hole where it shows.
  virtual bool drawsToOverlay() const { return false; }
  // Places the platform output over `pixels` (device pixels), showing `crop` of the video (video pixels).
  virtual void placeOutput(const SRECT& pixels, const SRECT& crop) {}
  // The pixel source a software bitmap fill of the current picture names (the raster's bitmap lookup asks
  // it for the pixels); null when the picture is not drawn that way.
  virtual const void* fillSource() const { return nullptr; }

  // The rectangle the output was last placed over (empty: never placed).
  SRECT placedRect;
};

// The embedded-video frame source of a video node (the node's second video source, `videoFrame`): the
// frame of the timeline, in one of two images.
class NodeVideoFrames : public NodeResource {
 public:
  // Image 0 or 1; false when it holds no picture.
  virtual bool picture(int index, NodeVideoPicture* out) { return false; }
  virtual bool ready() const { return false; }
  virtual bool smoothing() const { return false; }
};

// Takes the straight segments of an outline that is stroked rather than filled.
class StrokeSegmentSink {
 public:
  virtual ~StrokeSegmentSink() = default;
  virtual void addSegment(SPOINT from, SPOINT to) = 0;
};

// A straight edge along a scanline: it adds nothing to a fill.
bool isHorizontalEdge(const NodeEdge& e);
// A straight edge along a column with a non-empty extent.
bool isVerticalEdge(const NodeEdge& e);
// The rectangle of edges that are, apart from horizontal ones, exactly two straight vertical edges of one
// vertical extent at different x; false for any other set.
bool rectangleOfEdges(const std::vector<NodeEdge>& edges, SRECT* out);

}  // namespace coreplayer
