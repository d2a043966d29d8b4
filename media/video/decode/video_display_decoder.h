// VideoDisplayDecoder: the base of the decoders that show a video on the display list (an embedded video
// character, a Video object fed by a stream, the camera's loopback picture). It is counted, binds to a node
// as its video source and to the node's bits as their outside frame, keeps the node's 32-bit target bits
// sized to the picture, the colour conversion the picture is shown through, the frame counter and the
// activity record that keeps the player's count of active videos. No hardware decoder is ever attached; a
// GPU canvas or video surface, and a stage-video plane, only where the node's view offers one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/video_codec_handle.h"
#include "player/core/player/movie_images.h"
#include "player/core/player/video_plane.h"
#include "player/movie/node/node_draw_paths.h"

namespace coreplayer {

class RtmpMessage;
class SObject;
class VexilString;
class VideoHost;

// A GPU target of a display decoder's frames: a canvas of the node's view or a video surface of its display
// context.
class VideoGpuTarget {
 public:
  virtual ~VideoGpuTarget() = default;
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  // The target can take frames now; with `alpha`, frames with an alpha plane (a canvas through its alpha
  // part).
  virtual bool ready(bool alpha) const = 0;
};

// The node that shows a display object of a video character on a stage video, as the display decoder that
// feeds the object sees it.
class VideoStageNode {
 public:
  virtual ~VideoStageNode() = default;
  // The plane shows on the node's stage video from now on; null: the node shows none (it is detached).
  virtual void attachPlane(IVideoPlane* plane) = 0;
  virtual IVideoPlane* plane() const = 0;
  // The node's StageVideo hears how the frames are drawn: kind 2 "accelerated", 1 "software", 0
  // "unavailable", with the colour-space code and the codec text (or none).
  virtual void dispatchRenderState(int32_t kind, int32_t colorSpace, const char* codecInfo) = 0;
};

// The view a node's frames are shown in, as its display decoder sees it.
class VideoDisplayFace {
 public:
  virtual ~VideoDisplayFace() = default;
  // The view's display context draws on the GPU (false also without a display context).
  virtual bool gpuMode() = 0;
  // A canvas of the view for a frame of width x height with the creation flags, or null.
  virtual std::unique_ptr<VideoGpuTarget> createCanvas(int32_t width, int32_t height, int32_t flags) = 0;
  // A video surface of the display context, or null.
  virtual std::unique_ptr<VideoGpuTarget> createVideoSurface(int32_t width, int32_t height,
                                                             int32_t flags) = 0;
  // ---- stage video
  // The stage-video node that shows `node`, or null.
  virtual VideoStageNode* findStageVideoNode(SObject* node) { return nullptr; }
  // A new plane for a stage video; null when the view has no display context or makes none.
  virtual std::unique_ptr<IVideoPlane> createVideoPlane() { return nullptr; }
  // Every stage-video node of the view that shows `plane` lets it go; true when any did.
  virtual bool detachNodesShowing(const IVideoPlane* plane) { return false; }
  // The view draws the whole stage again (with its planes); the whole stage is invalidated.
  virtual void redrawWholeStage() {}
  virtual void invalidateWholeStage() {}
};

class VideoDisplayDecoder : public DisplayVideoDecoder, public NodeVideoDecoder, public ScriptFillPixels {
 public:
  // The largest picture side a decoder accepts.
  static constexpr int32_t kMaxSide = 32766;

  struct FrameInfo {
    int32_t width = 0;
    int32_t height = 0;
  };

  // Activity states: waiting for the first frame, playing, stopped, paused.
  enum Activity : int32_t { kWaiting = 0, kPlaying = 1, kStopped = 2, kPaused = 3 };

  // The count starts at 1, the frame counter at 0; the decoder plays (one more active video).
  VideoDisplayDecoder(SObject* node, VideoHost* player);
  ~VideoDisplayDecoder() override;
  VideoDisplayDecoder(const VideoDisplayDecoder&) = delete;
  VideoDisplayDecoder& operator=(const VideoDisplayDecoder&) = delete;

  void addRef() override { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() override;
  void retain() override { addRef(); }
  // The converted pixel of the current picture (premultiplied 0xAARRGGBB), clamped into it; 0 without one.
  uint32_t readPixel(int32_t x, int32_t y) override;

  // ---- what a video node draws: the 32-bit picture of the target bits, as the software renderer's fill
  // An embedded video stream's node: the frames from the last one shown up to the node's ratio are decoded
  // (from the key frame at or before the ratio when it went back or nothing was shown yet); frames the
  // movie has not stored yet wait.
  void prepareFrame(SObject* node) override;
  bool currentPicture(NodeVideoPicture* out) override;
  bool ready() const override;
  int32_t videoWidth() const override;
  int32_t videoHeight() const override;
  const void* fillSource() const override { return static_cast<const ScriptFillPixels*>(this); }
  // A fill made before the picture changed size keeps the pixels it reads.
  std::shared_ptr<FillBitmap> fillPixels() const override;

  // The slot operations of a concrete decoder.
  virtual int32_t codecIdFor(bool alpha) const = 0;
  // A stream message (an FLV video tag): 1 when a picture was decoded (and, unless decodeOnly, delivered).
  virtual int32_t decodeMessage(SObject* node, const RtmpMessage& message, bool oversize,
                                bool decodeOnly) = 0;
  // The payload of an embedded video frame; the three values are a hardware decoder's (none here).
  virtual int32_t decodeFrame(SObject* node, const uint8_t* data, uint32_t length, int32_t a, int32_t b,
                              int32_t c) = 0;
  virtual bool isKeyFrame(SObject* node, const uint8_t* data, uint32_t length) = 0;
  virtual vcodec::VideoCodecHandle* codecHandle() const = 0;
  // Redraws into a GPU target after a target change: null, since none exists.
  virtual void* presentToTexture(SObject* node) { return nullptr; }
  virtual void* presentToPlanes(SObject* node) { return nullptr; }
  virtual void presentToBitmap(SObject* node) = 0;
  virtual int32_t describeCodec(VexilString* out) = 0;

  // Logs that the software decoder of the codec is in use (category 1).
  void attach(SObject* node, int32_t codecId);
  // (Re)makes the node's 32-bit bits for the picture size; a side above kMaxSide (or not positive) purges
  // them. False when there are no bits afterwards.
  bool sizeTarget(SObject* node, int32_t width, int32_t height, bool oversize, bool alpha, uint32_t format);
  // ---- the hand-off of a decoded frame (frame_handoff.cpp)
  // Gives the node a surface of the frame's size to show it. A side above kMaxSide only frees the bits'
  // pixels. Unless a stage-video node shows the node: with `gpuAllowed` and a view whose display draws on
  // the GPU, the frame goes to a GPU canvas of the view, else to a video surface of its display context
  // (flags 0x9000 for an alpha frame, else 0x1000), kept while it has the frame's size and is ready; the
  // bits then hold no pixels (kind 6). When neither can be made the GPU path is suspended and failed for
  // good. A node another display decoder fed is taken over (not for an alpha frame): its plane, detached
  // from the nodes that showed it, becomes this decoder's, shown on the node's stage-video node, and the
  // node's video source becomes this decoder. With a stage-video node and no alpha frame the decoder's own
  // plane is made (or resized) for the frame's size; one that cannot be is failed for good. Then the bits
  // are (re)made for the frame, and a new size or alpha brings a render-state notice; a change of plane or
  // size is reported to the stage-video node. True when the bits have pixels to convert the frame into.
  bool handOffFrame(SObject* node, int32_t width, int32_t height, bool gpuAllowed, bool alpha,
                    uint32_t format);
  // The node's script Video hears how its frames are drawn: "renderState", "software" (no hardware
  // decoder exists here). Only for nodes of a video character, and not while `stageNode` is given and the
  // decoder has a plane (the stage video hears it then); the notice is cleared.
  void dispatchVideoRenderState(SObject* node, VideoStageNode* stageNode = nullptr);
  // The video stops showing on the node: the own plane goes (no longer failed), the node's stage-video
  // node and every stage-video node that shows `extraPlane` let go, and the view redraws the whole stage
  // when any did.
  void stopDisplay(SObject* node, const IVideoPlane* extraPlane);
  // With a stage-video node: the frame is handed off again at the bits' size, and the current picture goes
  // into the own plane's next frame surface, which shows it when it takes it; the view redraws the whole
  // stage.
  void refreshPlane(SObject* node);
  // The node no longer shows this decoder's video (no hardware decoder holds a last frame here): the
  // display stops with the own plane.
  void detachDisplay(SObject* node);
  // The decoder's own stage-video plane (null without one), and whether making or sizing one failed.
  IVideoPlane* plane() const { return plane_.get(); }
  bool planeFailed() const { return planeFailed_; }
  // The view the frames are shown in (not owned); none on the software path.
  void setDisplay(VideoDisplayFace* display) { display_ = display; }
  bool gpuSuspended() const { return gpuSuspended_; }
  bool gpuFailed() const { return gpuFailed_; }
  const VideoGpuTarget* gpuCanvas() const { return gpuCanvas_.get(); }
  const VideoGpuTarget* gpuSurface() const { return gpuSurface_.get(); }
  bool renderStateNotice() const { return renderStateNotice_; }

  // Whether a frame of width x height is scaled on the GPU: when it is larger than the stage area and a tenth
  // (no hardware decoder exists to decide otherwise), and always for a node a stage-video node shows.
  // Remembered; true without a stage.
  bool decideGpuScaling(int32_t width, int32_t height, SObject* node);
  bool gpuDecision() const { return gpuDecision_; }
  // The YUV-to-RGB matrix of the colour matrix index and range, which the codec's tables follow too.
  void setColorConversion(int32_t matrix, bool fullRange);
  // What a plane or GPU texture is given with the matrix: the index when it is 1 to 3, else 0, plus 0x10 for
  // full range; and the luma offset, 16 for limited range and 0 for full range.
  int32_t colorSpaceCode() const;
  int16_t lumaOffset() const { return fullRange_ ? 0 : 16; }

  // The activity record. `on` plays towards state (value XOR 1), off stops; a locked record only keeps the
  // target as pending. Leaving the stopped or paused state for another adds an active video, stopping from
  // waiting or playing takes one away.
  void setActivity(bool on, int32_t value);
  // Value 1 pauses a stopped record.
  void notePaused(int32_t value);
  void lockActivity(bool locked) { activityLocked_ = locked; }
  int32_t activity() const { return activity_; }
  int32_t pendingActivity() const { return pendingActivity_; }
  FrameInfo currentFrame() const;

  // ---- pixel access (frame_handoff.cpp): the current picture of the codec, converted on demand through the
  // colour conversion. Coordinates of rows are 16.16 fixed point. A 32-bit pixel outside the picture is
  // opaque black, a 16-bit one 0; each answers false only without a picture to read.
  bool readPixelRow32(int32_t x, int32_t y, int32_t count, uint32_t* out);
  bool readPixel32(int32_t x, int32_t y, uint32_t* out);
  // `variant` selects the 5-6-5 layout, else 1-5-5-5.
  bool readPixelRow16(int32_t x, int32_t y, int32_t count, uint16_t* out, bool variant);
  bool readPixel16(int32_t x, int32_t y, uint16_t* out, bool variant);
  // The rows of a bitmap of 16-bit pixels (5-6-5), row by row.
  bool convertFrameToBitmap16(BitmapBits* bits);
  // The picture into a bitmap of 32-bit pixels of its size, which is marked changed.
  bool convertFrameToArgbBitmap(BitmapBits* bits);
  // How a conversion was shared: the workers that took part and the rows each converted (the calling
  // thread converted the rest).
  struct ConversionSplit {
    int32_t workers = 0;
    int32_t rowsPerWorker = 0;
  };
  // The picture into `height` rows of `width` 32-bit pixels at `pixels`, `rowBytes` apart (negative: a
  // bottom-up bitmap whose first row is the picture's last). A picture of at least 480 rows is shared with
  // up to 15 idle workers of the player's pool, each taking height / (workers + 1) consecutive rows (made
  // even, so that every band starts on a chroma row), the calling thread the rest; all are joined before it
  // returns. False without a picture or when the target is smaller than it.
  bool convertFrameToArgb(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
                          ConversionSplit* split = nullptr);
  static constexpr int32_t kMinRowsForWorkers = 480;
  static constexpr int32_t kMaxConversionWorkers = 15;

  // ---- row caches of the software renderer's span filler, one per render slot (-1 to 14)
  static constexpr int32_t kRowCaches = 16;
  // The slot's buffer of at least `bytes` bytes, reallocated (and its cached row forgotten) only when it
  // is smaller; null for a slot out of range.
  uint8_t* rowCacheBuffer(int32_t bytes, int32_t slot);
  // False while `key` (row in the high 16 bits, first column in the low 16) is the slot's cached key, is
  // not -1 and the cached count covers `count`; otherwise stores key and count and answers true: the row
  // segment must be converted again.
  bool rowCacheCheck(int32_t key, int32_t count, int32_t slot);

  // The node's target bits; null before the first picture.
  BitmapBits* targetBits() const { return bits_.get(); }
  int32_t frames() const { return frames_; }
  int32_t refCount() const { return count_.load(std::memory_order_relaxed); }
  int32_t colourMatrix() const { return matrix_; }
  bool fullRange() const { return fullRange_; }
  const float* colourMatrix3x3() const { return matrix3x3_; }

 protected:
  // The converted picture into the target bits (locked for writing, marked changed); false without bits
  // or when the conversion refuses.
  bool convertIntoBits(const vcodec::VideoCodecHandle* handle);
  // Makes the decoder the outside frame of its bits (format 6), without counting that reference.
  void becomeOutsideFrame();
  // Before the bits' pixels change size or go: the fill lets go of them, and when a fill made earlier is
  // still drawn the decoder takes new bits.
  void releaseFill();
  // The bits free their pixels (bits of kind 6 have none).
  void freeBitsPixels();
  // The plane gets the colour conversion (with `gpuAllowed`; else no matrix, code 6 and offset 0).
  void giveColorConversion(IVideoPlane* plane, bool gpuAllowed) const;
  // The codec's description for the render-state events, into `out`: only for a root movie of the maker's
  // own domain; null otherwise or when there is none.
  const char* codecText(VexilString* out);
  // The deblocking setting of the node's video character (flags bits 1-3), -1 without one.
  static int32_t characterDeblocking(SObject* node);

  VideoHost* player_;
  SObject* node_;
  int32_t frames_ = 0;

 private:
  std::atomic<int32_t> count_{1};
  // Shared with the fill made over its pixels; a new size while a fill holds them takes new bits.
  std::shared_ptr<BitmapBits> bits_;
  mutable std::shared_ptr<FillBitmap> fill_;
  bool framing_ = false;  // the bits hold this decoder as their outside frame
  int32_t matrix_ = 0;
  bool fullRange_ = false;
  float matrix3x3_[9] = {};
  bool gpuDecision_;
  VideoDisplayFace* display_ = nullptr;
  std::unique_ptr<VideoGpuTarget> gpuCanvas_;
  std::unique_ptr<VideoGpuTarget> gpuSurface_;
  std::unique_ptr<IVideoPlane> plane_;
  bool planeFailed_ = false;
  // How the frames are drawn changed: the stage-video node hears it at the end of the hand-off.
  bool renderStateChanged_ = false;
  bool gpuSuspended_ = false;
  bool gpuFailed_ = false;
  // The bits were made for an alpha frame; a notice of how the frames are drawn is due.
  bool alphaBits_ = false;
  bool renderStateNotice_ = false;
  int32_t activity_ = kPlaying;
  int32_t pendingActivity_ = 0;
  bool activityLocked_ = false;
  struct RowCache {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t capacity = 0;
    int32_t key = -1;
    int32_t count = 0;
  };
  RowCache rowCaches_[kRowCaches];
};

// Binds the display decoder of the node's embedded video stream (its DefineVideoStream codec byte) to the
// node as its video source: 4 and 5 the VP6 decoder, 2 the Sorenson Spark one, 3 and 6 the screen video one;
// any other byte none. Null for a node that is not of a video stream.
VideoDisplayDecoder* createEmbeddedVideoDecoder(SObject* node, VideoHost* player);

// Sends the node's script Video the "renderState" VideoEvent (status "accelerated" or "software", the codec
// text or none) when it listens for it; a Video fed by a stream hears it from the stream instead. Weak, so
// that an executable without the Video natives still links.
[[gnu::weak]] void dispatchVideoRenderStateEvent(SObject* node, bool accelerated, const char* codecInfo);

}  // namespace coreplayer
