#include "media/video/camera/camera_instance.h"

#include <cmath>

#include "media/video/camera/core_camera.h"
#include "media/video/camera/platform_camera.h"
#include "media/video/camera/raw_camera_display_decoder.h"
#include "media/video/decode/sorenson_display_decoder.h"
#include "net/rtmp/rtmp_message.h"
#include "platform/host/time_base.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

namespace {

// Bit 7 of a video character's flags: the node wants its pictures on a GPU plane.
constexpr uint8_t kVideoGpuPlane = 0x80;

bool wantsGpuPlane(SObject* node) {
  const CharacterDef* c = node ? node->character() : nullptr;
  return c && c->kind == kVideoChar && (c->kindData.video.flags & kVideoGpuPlane);
}

uint32_t nowMs() {
  return uint32_t(host::getElapsedMilliseconds());
}

}  // namespace

void CameraNodeView::release() {
  if (--nodeHolds_ == 0 && listHolds_ == 0) delete this;
}

void CameraNodeView::releaseHandle() {
  if (--listHolds_ == 0 && nodeHolds_ == 0) delete this;
}

VideoDisplayDecoder* CameraNodeView::decoder() const {
  return source_ ? source_->displayDecoder() : nullptr;
}

bool CameraNodeView::currentPicture(NodeVideoPicture* out) {
  VideoDisplayDecoder* d = decoder();
  return d && d->currentPicture(out);
}

bool CameraNodeView::ready() const {
  VideoDisplayDecoder* d = decoder();
  return d && d->ready();
}

int32_t CameraNodeView::videoWidth() const {
  VideoDisplayDecoder* d = decoder();
  return d && d->targetBits() && d->ready() ? d->targetBits()->getWidth() : 0;
}

int32_t CameraNodeView::videoHeight() const {
  VideoDisplayDecoder* d = decoder();
  return d && d->targetBits() && d->ready() ? d->targetBits()->getHeight() : 0;
}

const void* CameraNodeView::fillSource() const {
  VideoDisplayDecoder* d = decoder();
  return d ? d->fillSource() : nullptr;
}

CameraInstance::CameraInstance(CoreCamera* camera, VideoHost* host)
    : camera_(camera), host_(host), displayDecoder_(new RawCameraDisplayDecoder(host)) {
  if (camera_) camera_->hold();
}

CameraInstance::~CameraInstance() {
  detachAll();
  if (camera_) camera_->letGo();
  ownEncoder_.reset();
  if (displayDecoder_) displayDecoder_->release();
}

void CameraInstance::detachAll() {
  for (auto* e = videos_.head(); e; e = e->next)
    if (SObject* node = AttachedVideoList::nodeOf(e)) node->setVideoSource(nullptr);
  videos_.clear();
  streams_.clear();
  poll();
}

CameraInstance* shownCamera(SObject* node) {
  auto* view = node ? dynamic_cast<CameraNodeView*>(node->videoSource()) : nullptr;
  return view ? view->source() : nullptr;
}

void CameraInstance::attachVideo(SObject* node) {
  if (!node) return;
  for (auto* e = videos_.head(); e; e = e->next)
    if (AttachedVideoList::nodeOf(e) == node) return;
  // A GPU plane needs fresh buffers: the capture restarts at the next step.
  if (wantsGpuPlane(node) && camera_) camera_->stopCapture();
  auto* view = new CameraNodeView(node);
  node->setVideoSource(view);
  videos_.add(node, view, view->sourceSlot());
  view->setSource(this);
}

void CameraInstance::detachVideo(SObject* node) {
  if (!node) return;
  bool attached = false;
  for (auto* e = videos_.head(); e; e = e->next) attached = attached || AttachedVideoList::nodeOf(e) == node;
  if (!attached) return;
  videos_.remove(node);
  // The node shows nothing of the camera any more.
  if (node->videoSource() && dynamic_cast<CameraNodeView*>(node->videoSource()))
    node->setVideoSource(nullptr);
  node->setDirty(SObject::kChanged);
  poll();
}

void CameraInstance::attachStream(CameraStreamTarget* stream, void** backSlot) {
  if (stream) streams_.add(stream, backSlot);
}

void CameraInstance::detachStream(CameraStreamTarget* stream) {
  streams_.remove(stream);
  poll();
}

bool CameraInstance::poll() {
  const StepResult r = step();
  if (r.observed) setActivity(r.activeObservation, host::getElapsedMilliseconds());
  return r.delivered;
}

double CameraInstance::currentFPS() const {
  return std::floor(deliveredFrames_.rates().framesPerSecond * 10) / 10;
}

void CameraInstance::open() {
  if (opened_) {
    camera_->addUsers(0);
    return;
  }
  opened_ = true;
  camera_->addUsers(1);
  deliveredFrames_.clear();
  encodeFrame_ = std::make_unique<CameraEncodeFrame>();
  encodeFrame_->settings = &camera_->settings();
  encodeFrame_->width = camera_->width();
  encodeFrame_->height = camera_->height();
  encodeFrame_->frameRate = float(camera_->fps());
}

void CameraInstance::close() {
  if (!opened_) return;
  opened_ = false;
  camera_->addUsers(-1);
  encodeFrame_.reset();
  activityLevel_ = -1;
  lastActiveTime_ = 0;
  setActivity(false, host::getElapsedMilliseconds());
}

bool CameraInstance::readyForCamera(CameraStreamTarget& s) {
  if (!s.isPublishing() || !s.connectionUp() || s.streamId() == 0) return false;
  if (s.hasGroupSender() && !s.groupSenderHasRoom()) return false;
  if (s.peerDeliveryEnabled() && !s.peerAccepts()) {
    s.updateTime();
    return false;
  }
  return true;
}

void CameraInstance::publish(CameraStreamTarget& s, uint32_t frameTime, int32_t* stillness) {
  if (!s.cameraEncoder) s.cameraEncoder = std::make_unique<SorensonCameraEncoder>();
  do {
    std::unique_ptr<RtmpMessage> message = s.cameraEncoder->encode(*encodeFrame_, frameTime, stillness);
    if (!message) break;
    message->setStreamId(s.streamId());
    uint32_t t = s.mapTimestamp(message->timestamp());
    if (t < s.lastVideoTimestamp)
      t = s.lastVideoTimestamp;
    else
      s.lastVideoTimestamp = t;
    message->setTimestamp(t);
    std::unique_ptr<RtmpMessage> codecMessage;
    if (s.cameraDetachState == 1) {
      if (s.cameraDetachOffset >= 1) {
        codecMessage = RtmpMessage::create(1);
        if (codecMessage) {
          const uint8_t codec = camera_->codecId();
          codecMessage->setType(SorensonCameraEncoder::kVideoMessage);
          codecMessage->append(&codec, 1);
          codecMessage->setLengthField(1);
          codecMessage->setTimestamp(t + uint32_t(s.cameraDetachOffset));
          codecMessage->setStreamId(s.streamId());
        }
      }
      s.cameraDetachState = 2;
    }
    s.queueMessage(std::move(message));
    if (codecMessage) s.queueMessage(std::move(codecMessage));
    s.updateTime();
  } while (s.cameraEncoder->moreOutput());
}

CameraInstance::StepResult CameraInstance::step() {
  StepResult result;
  if (!camera_) return result;
  // A node that went (collected) no longer keeps the camera capturing.
  videos_.removeGone();
  const bool wanted = !videos_.empty() || !streams_.empty();
  if (PlatformCamera* platform = camera_->platform()) platform->yield();
  std::lock_guard<std::recursive_mutex> guard(camera_->lock());
  if (seenModeGeneration_ != camera_->modeGeneration()) {
    close();
    seenModeGeneration_ = camera_->modeGeneration();
  }
  if (!wanted) {
    close();
    return result;
  }
  open();
  {
    const int back = 1 - camera_->front();
    CameraBufferLock writer(camera_, true, back);
    const uint64_t last = camera_->lastFrameTime();
    if (!writer.acquired() || last <= lastTakenFrame_ || !camera_->buffer(back)) return result;
    lastTakenFrame_ = last;
    if (PlatformCamera* platform = camera_->platform()) platform->grabFrame(camera_->buffer(back));
    camera_->setFront(back);
  }
  const int front = camera_->front();
  CameraBufferLock reader(camera_, false, front);
  if (!reader.acquired()) return result;

  bool streamReady = false;
  for (auto* e = streams_.head(); e; e = e->next) streamReady = streamReady || readyForCamera(*e->stream);
  const bool encoding = (!videos_.empty() && camera_->loopback()) || streamReady;
  const bool activity = camera_->motionLevel() != 100 && wantsActivity();
  updateDisplayCodec();

  const auto countDropped = [&] {
    for (auto* e = streams_.head(); e; e = e->next)
      if (!e->stream->connectionUp() && e->stream->streamId() != 0) e->stream->countDroppedVideoFrame();
  };
  std::unique_ptr<RtmpMessage> display;
  if (!encoding && !activity) {
    countDropped();
  } else {
    int32_t stillness = -1;
    encodeFrame_->pixels = camera_->buffer(front);
    encodeFrame_->pixelFormat = int32_t(camera_->bytesPerPixel());
    const uint32_t frameTime = nowMs();
    for (auto* e = streams_.head(); e; e = e->next)
      if (readyForCamera(*e->stream)) publish(*e->stream, frameTime, &stillness);
    countDropped();
    if (encodeFrame_->pixels) {
      if (!ownEncoder_) ownEncoder_ = std::make_unique<SorensonCameraEncoder>();
      int32_t own = -1;
      std::unique_ptr<RtmpMessage> message = ownEncoder_->encode(*encodeFrame_, frameTime, &own);
      if (stillness < 0) stillness = own;
      if (loopbackState_) display = std::move(message);
    }
    const int32_t level = activityOfStillness(stillness);
    activityLevel_ = level;
    if (camera_->motionLevel() != 100) {
      result.observed = true;
      result.activeObservation = level >= camera_->motionLevel();
    }
  }
  for (auto* e = streams_.head(); e;) {
    auto* next = e->next;
    if (e->stream->cameraDetachState == 2) {
      e->stream->cameraDetachState = 0;
      streams_.remove(e->stream);
    }
    e = next;
  }
  reader.release();
  if (loopbackState_ && !display) {
    result.delivered = true;
    return result;
  }
  deliveredFrames_.record(nowMs(), display ? display->length() : 1, camera_->fps());
  if (deliverToVideos(display.get(), front)) {
    videoFrameDelivered();
    result.delivered = true;
  }
  return result;
}

bool CameraInstance::deliverToVideos(const RtmpMessage* display, int front) {
  bool drawn = false;
  bool first = true;
  for (auto* e = videos_.head(); e; e = e->next) {
    SObject* node = AttachedVideoList::nodeOf(e);
    if (!node || !node->character() || node->character()->kind != kVideoChar) continue;
    if (first) {
      first = false;
      if (display) {
        if (displayDecoder_->decodeMessage(node, *display, false, false) != 1) return false;
      } else {
        if (!displayDecoder_->sizeTarget(node, camera_->width(), camera_->height(), false, false, bm32Bit))
          return false;
        BitmapBits* bits = displayDecoder_->targetBits();
        if (PlatformCamera* platform = camera_->platform()) {
          bits->lockBits(false);
          platform->copyToBitmap(camera_->buffer(front), bits);
          bits->unlockBits();
        }
        static_cast<RawCameraDisplayDecoder*>(displayDecoder_)->pictureCopied();
      }
    }
    // Every node shows the one picture of the display decoder.
    node->setDirty(SObject::kChanged);
    drawn = true;
  }
  return drawn;
}

void CameraInstance::replaceDecoder(VideoDisplayDecoder* decoder) {
  if (displayDecoder_) displayDecoder_->release();
  displayDecoder_ = decoder;
}

void CameraInstance::updateDisplayCodec() {
  if (loopbackState_ == camera_->loopback()) return;
  if (camera_->loopback()) {
    if (displayDecoder_->codecIdFor(false) != camera_->codecId())
      replaceDecoder(new SorensonDisplayDecoder(nullptr, host_, 0));
  } else if (displayDecoder_->codecIdFor(false) != camera_->rawCodecId()) {
    replaceDecoder(new RawCameraDisplayDecoder(host_));
  }
  // The next picture starts with a key frame.
  ownEncoder_.reset();
  loopbackState_ = camera_->loopback();
}

int32_t CameraInstance::activityOfStillness(int32_t stillness) {
  const int32_t change = (100 - stillness) * 100;
  const int32_t level = change < 6060 ? change / 60 : 100;
  return level < 0 ? 0 : level;
}

void CameraInstance::setActivity(bool activeObservation, int64_t now) {
  bool changed = false;
  if (activeObservation) {
    changed = !active_;
    active_ = true;
    lastActiveTime_ = now;
  } else if (active_ && now - lastActiveTime_ >= camera_->motionTimeout()) {
    active_ = false;
    changed = true;
  }
  if (changed) activityChanged(active_);
}

}  // namespace coreplayer
