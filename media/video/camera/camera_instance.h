// CameraInstance: one player's use of one CoreCamera, the camera as a media source. Video display nodes and
// publishing streams attach to it; once a frame its step opens or closes its use of the camera, moves the
// newest captured frame into the camera's front buffer, encodes it for every publishing stream that can take
// video, measures the picture's activity, reports activity changes and draws the picture into the attached
// nodes. Each node shows the picture through a `CameraNodeView`, its video source, which forgets the
// instance when the attachment ends and the node when the node lets go; every node shows the one picture of
// the instance's display decoder (the raw picture, or the decoded Spark picture in loopback). What the
// instance needs of its player and script objects (the activity and frame events) it asks of its subclass,
// the player's camera (media/video/natives/). Player thread only; the step holds the camera's lock.
#pragma once

#include <cstdint>
#include <memory>

#include "media/video/camera/attachment_lists.h"
#include "media/video/camera/camera_encoder.h"
#include "media/video/camera/frame_rate_tracker.h"
#include "player/movie/node/node_draw_paths.h"

namespace coreplayer {

class CameraInstance;
class CoreCamera;
class RtmpMessage;
class VideoDisplayDecoder;
class VideoHost;

// A publishing stream's side of taking camera video (the stream core implements it once it publishes).
class CameraStreamTarget {
 public:
  virtual ~CameraStreamTarget() = default;
  virtual bool isPublishing() const = 0;
  // The connection is connected, or the peer-to-peer side is active.
  virtual bool connectionUp() const = 0;
  virtual uint32_t streamId() const = 0;
  // A peer-to-peer group sender, and whether it has room for more.
  virtual bool hasGroupSender() const { return false; }
  virtual bool groupSenderHasRoom() const { return false; }
  // Peer-to-peer delivery, and whether a peer accepts data.
  virtual bool peerDeliveryEnabled() const { return false; }
  virtual bool peerAccepts() const { return false; }
  virtual void updateTime() {}
  // A frame time (player ms) on the stream's clock.
  virtual uint32_t mapTimestamp(uint32_t ms) { return ms; }
  virtual void queueMessage(std::unique_ptr<RtmpMessage> message) = 0;
  virtual void countDroppedVideoFrame() {}

  // Kept by the stream for the camera: its encoder, its last video timestamp and its camera-detach state
  // (1: send the last frame and the codec message, 2: done) with the detach offset in ms.
  std::unique_ptr<SorensonCameraEncoder> cameraEncoder;
  uint32_t lastVideoTimestamp = 0;
  int32_t cameraDetachState = 0;
  int32_t cameraDetachOffset = 0;
};

// One node's hold on a camera's picture: the node keeps it as its video source, the instance's list keeps
// it as the node's handle; each lets go on its own.
class CameraNodeView final : public NodeVideoDecoder, public NodeHandle {
 public:
  explicit CameraNodeView(SObject* node) : node_(node) {}
  void retain() override { nodeHolds_++; }
  void release() override;
  SObject* attachedNode() const override { return nodeHolds_ > 0 ? node_ : nullptr; }
  void acquireHandle() override { listHolds_++; }
  void releaseHandle() override;

  bool currentPicture(NodeVideoPicture* out) override;
  bool ready() const override;
  int32_t videoWidth() const override;
  int32_t videoHeight() const override;
  const void* fillSource() const override;

  // The instance the node shows, null once the attachment ended (the list clears it).
  CameraInstance* source() const { return source_; }
  void** sourceSlot() { return reinterpret_cast<void**>(&source_); }
  void setSource(CameraInstance* source) { source_ = source; }
  int32_t nodeHolds() const { return nodeHolds_; }
  int32_t listHolds() const { return listHolds_; }

 private:
  ~CameraNodeView() override = default;
  VideoDisplayDecoder* decoder() const;

  SObject* node_;
  CameraInstance* source_ = nullptr;
  int32_t nodeHolds_ = 0;
  int32_t listHolds_ = 0;
};

class CameraInstance {
 public:
  CameraInstance(CoreCamera* camera, VideoHost* host);
  virtual ~CameraInstance();
  CameraInstance(const CameraInstance&) = delete;
  CameraInstance& operator=(const CameraInstance&) = delete;

  // The node shows this camera from now on (through its CameraNodeView); a node whose character wants a GPU
  // plane restarts the capture. The same node twice is one attachment.
  void attachVideo(SObject* node);
  void detachVideo(SObject* node);
  void attachStream(CameraStreamTarget* stream, void** backSlot);
  void detachStream(CameraStreamTarget* stream);
  // The frame step, then the activity observation it made; true when a picture was delivered.
  bool poll();
  // Empties both lists and steps once, so the camera is let go (the instance is going).
  void detachAll();

  CoreCamera* camera() const { return camera_; }
  int32_t activityLevel() const { return activityLevel_; }
  // Frames per second of the delivered pictures, rounded down to one decimal.
  double currentFPS() const;
  bool isMuted() const { return false; }
  bool opened() const { return opened_; }
  bool active() const { return active_; }
  VideoDisplayDecoder* displayDecoder() const { return displayDecoder_; }
  AttachedVideoList& videos() { return videos_; }
  AttachedStreamList<CameraStreamTarget>& streams() { return streams_; }
  // The own encoder's stream of loopback and measurement messages has been started (tests).
  bool hasOwnEncoder() const { return ownEncoder_ != nullptr; }
  FrameRateTracker& deliveredFrames() { return deliveredFrames_; }

  // The activity level 0..100 of a picture's stillness (100: unchanged; -1: no measurement).
  static int32_t activityOfStillness(int32_t stillness);
  // Activity observations: active when the level reached the motion level; `now` in ms.
  void setActivity(bool activeObservation, int64_t now);

 protected:
  // Whether anything listens for activity (a legacy "onActivity" member, a script "activity" listener).
  virtual bool wantsActivity() { return false; }
  virtual void activityChanged(bool active) {}
  // A picture was drawn: the script Camera's "videoFrame".
  virtual void videoFrameDelivered() {}

 private:
  struct StepResult {
    bool delivered = false;
    bool observed = false;
    bool activeObservation = false;
  };
  StepResult step();
  void open();
  void close();
  bool readyForCamera(CameraStreamTarget& stream);
  void publish(CameraStreamTarget& stream, uint32_t frameTime, int32_t* stillness);
  bool deliverToVideos(const RtmpMessage* display, int front);
  void updateDisplayCodec();
  void replaceDecoder(VideoDisplayDecoder* decoder);

  CoreCamera* camera_;
  VideoHost* host_;
  bool opened_ = false;
  bool active_ = false;
  int64_t lastActiveTime_ = 0;
  uint64_t lastTakenFrame_ = 0;
  int32_t activityLevel_ = -1;
  FrameRateTracker deliveredFrames_;
  uint64_t seenModeGeneration_ = 0;
  std::unique_ptr<CameraEncodeFrame> encodeFrame_;
  VideoDisplayDecoder* displayDecoder_ = nullptr;  // counted
  std::unique_ptr<SorensonCameraEncoder> ownEncoder_;
  AttachedVideoList videos_;
  AttachedStreamList<CameraStreamTarget> streams_;
  bool loopbackState_ = false;
};

// The camera the node shows, null when it shows none.
CameraInstance* shownCamera(SObject* node);

}  // namespace coreplayer
