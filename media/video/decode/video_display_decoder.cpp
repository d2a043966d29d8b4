#include "media/video/decode/video_display_decoder.h"

#include <algorithm>

#include "media/video/decode/picture_fill.h"
#include "media/video/decode/screen_display_decoder.h"
#include "media/video/decode/sorenson_display_decoder.h"
#include "media/video/decode/video_host.h"
#include "media/video/decode/vp6_display_decoder.h"
#include "platform/host/globals/log_files.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"

namespace coreplayer {

VideoDisplayDecoder::VideoDisplayDecoder(SObject* node, VideoHost* player)
    : player_(player), node_(node), gpuDecision_(!player || !player->isGpuRendering()) {
  vcodec::yuvColorMatrix(0, false, matrix3x3_);
  if (player_) player_->videoActivityChanged(true);
}

VideoDisplayDecoder::~VideoDisplayDecoder() {
  // No stage-video node goes on showing the plane that goes with this decoder.
  if (plane_ && display_) display_->detachNodesShowing(plane_.get());
  activityLocked_ = false;
  setActivity(false, 0);
  // The bits' reference on this decoder was never counted: its release here deletes nothing.
  if (bits_ && framing_) {
    framing_ = false;
    bits_->setOutsideFrame(nullptr);
  }
}

void VideoDisplayDecoder::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

uint32_t VideoDisplayDecoder::readPixel(int32_t x, int32_t y) {
  const vcodec::VideoCodecHandle* handle = codecHandle();
  if (!handle || !handle->planes || !handle->planes->y || handle->width <= 0 || handle->height <= 0) return 0;
  x = x < 0 ? 0 : x >= handle->width ? handle->width - 1 : x;
  y = y < 0 ? 0 : y >= handle->height ? handle->height - 1 : y;
  uint32_t pixel = 0;
  vcodec::videoHandlePixelToArgb(handle, x, y, &pixel);
  return pixel;
}

void VideoDisplayDecoder::attach(SObject*, int32_t codecId) {
  host::logToCategoryFile(1, "INFO: SW decoder(%d) has been enabled\r\n", codecId);
}

void VideoDisplayDecoder::releaseFill() {
  if (!fill_) return;
  fill_.reset();
  // A fill that is still drawn keeps the old bits and their pixels.
  if (bits_ && bits_.use_count() > 1 && !framing_) bits_ = std::make_shared<BitmapBits>();
}

bool VideoDisplayDecoder::sizeTarget(SObject*, int32_t width, int32_t height, bool, bool, uint32_t) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    freeBitsPixels();
    return false;
  }
  if (!bits_) bits_ = std::make_shared<BitmapBits>();
  const bool external = bits_->format() == bmExternal;
  if (bits_->getWidth() == width && bits_->getHeight() == height && (external || bits_->hasPixels()))
    return true;
  releaseFill();
  if (external) {
    bits_->setHeader(bmExternal, width, height);
    return true;
  }
  return bits_->allocBits(bm32Bit, width, height, nullptr, false, true);
}

bool VideoDisplayDecoder::decideGpuScaling(int32_t width, int32_t height, SObject* node) {
  if (display_ && node && display_->findStageVideoNode(node)) return gpuDecision_ = true;
  int32_t stageWidth = 0, stageHeight = 0;
  if (!player_ || !player_->stageSize(&stageWidth, &stageHeight)) return gpuDecision_ = true;
  const int64_t stage = int64_t{stageWidth} * stageHeight;
  return gpuDecision_ = int64_t{width} * height > stage + stage / 10;
}

int32_t VideoDisplayDecoder::colorSpaceCode() const {
  return (matrix_ >= 1 && matrix_ <= 3 ? matrix_ : 0) | (fullRange_ ? 0x10 : 0);
}

void VideoDisplayDecoder::setActivity(bool on, int32_t value) {
  const int32_t target = on ? (value ^ 1) : kStopped;
  if (activityLocked_) {
    pendingActivity_ = target;
    return;
  }
  if (activity_ == kStopped || activity_ == kPaused) {
    if (on) {
      if (player_) player_->videoActivityChanged(true);
      activity_ = target;
    } else {
      activity_ = kStopped;
    }
  } else if (target == kStopped) {
    if (player_) player_->videoActivityChanged(false);
    activity_ = kStopped;
  }
}

void VideoDisplayDecoder::notePaused(int32_t value) {
  if (value == 1 && activity_ == kStopped) activity_ = kPaused;
}

void VideoDisplayDecoder::setColorConversion(int32_t matrix, bool fullRange) {
  matrix_ = matrix;
  fullRange_ = fullRange;
  vcodec::yuvColorMatrix(matrix, fullRange, matrix3x3_);
  if (vcodec::VideoCodecHandle* handle = codecHandle(); handle && handle->table)
    vcodec::yuvTableSetup(handle->table, matrix, fullRange);
}

VideoDisplayDecoder::FrameInfo VideoDisplayDecoder::currentFrame() const {
  const vcodec::VideoCodecHandle* handle = codecHandle();
  if (bits_) return {bits_->getWidth(), bits_->getHeight()};
  return handle ? FrameInfo{handle->width, handle->height} : FrameInfo{};
}

bool VideoDisplayDecoder::convertIntoBits(const vcodec::VideoCodecHandle* handle) {
  if (!bits_ || bits_->format() != bm32Bit) return false;
  bits_->lockBits(false);
  uint8_t* pixels = bits_->getBaseAddress();
  bool done = false;
  if (pixels) {
    vcodec::RgbSurface surface;
    surface.format = 3;
    surface.width = bits_->getWidth();
    surface.height = bits_->getHeight();
    surface.rowBytes = bits_->rowBytes();
    surface.pixels = pixels;
    done = vcodec::videoHandleToRgb(handle, &surface) == vcodec::kCodecOk;
    if (done) bits_->invalidateMipRect({0, bits_->getWidth(), 0, bits_->getHeight()});
  }
  bits_->unlockBits();
  return done;
}

void VideoDisplayDecoder::becomeOutsideFrame() {
  if (!bits_) return;
  if (bits_->format() != bmExternal) {
    releaseFill();
    const int32_t width = bits_->getWidth(), height = bits_->getHeight();
    bits_->reset(false);
    bits_->setHeader(bmExternal, width, height);
  }
  if (framing_) return;
  bits_->setOutsideFrame(this);
  framing_ = true;
  count_.fetch_sub(1, std::memory_order_relaxed);
}

void VideoDisplayDecoder::prepareFrame(SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kVideoChar || !def->owner) return;
  const auto& video = def->kindData.video;
  if (video.frameCount == 0 || !video.framePositions || !video.frameSizes) return;
  const int32_t target = std::min<int32_t>(node->ratio(), video.frameCount - 1);
  const int32_t last = node->lastVideoFrame();
  const uint8_t* data = def->owner->bufferData();
  // A frame is stored once its whole tag was read.
  const auto stored = [&](int32_t n) { return video.framePositions[n] > 0 && video.frameSizes[n] > 0; };
  if (!data || last == target || !stored(target)) return;
  int32_t from = last + 1;
  if (last == 0xFFFF || last > target) {
    // Back to the key frame at or before the target.
    from = target;
    while (from > 0 && !(stored(from) && isKeyFrame(node, data + video.framePositions[from],
                                                    uint32_t(video.frameSizes[from]))))
      --from;
  }
  for (int32_t n = from; n <= target; ++n)
    if (stored(n)) decodeFrame(node, data + video.framePositions[n], uint32_t(video.frameSizes[n]), 0, 0, 0);
  node->setLastVideoFrame(uint16_t(target));
}

bool VideoDisplayDecoder::currentPicture(NodeVideoPicture* out) {
  if (!ready()) return false;
  out->pixels = bits_->pixels();
  out->width = bits_->getWidth();
  out->height = bits_->getHeight();
  return true;
}

bool VideoDisplayDecoder::ready() const {
  return bits_ && bits_->format() == bm32Bit && bits_->pixels() && frames_ > 0;
}

int32_t VideoDisplayDecoder::videoWidth() const {
  return currentFrame().width;
}

int32_t VideoDisplayDecoder::videoHeight() const {
  return currentFrame().height;
}

std::shared_ptr<FillBitmap> VideoDisplayDecoder::fillPixels() const {
  if (!ready()) return nullptr;
  if (!fill_) fill_ = std::make_shared<PictureFill>(bits_);
  return fill_;
}

VideoDisplayDecoder* createEmbeddedVideoDecoder(SObject* node, VideoHost* player) {
  const CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kVideoChar || !player) return nullptr;
  VideoDisplayDecoder* decoder = nullptr;
  switch (def->kindData.video.codec) {
    case 2:
      decoder = new SorensonDisplayDecoder(node, player, 0);
      break;
    case 3:
    case 6:
      decoder = new ScreenDisplayDecoder(node, player, def->kindData.video.codec);
      break;
    case 4:
    case 5:
      decoder = new Vp6DisplayDecoder(node, player, 0);
      break;
    default:
      return nullptr;
  }
  node->setVideoSource(decoder);
  decoder->release();  // the node's reference holds it
  return decoder;
}

int32_t VideoDisplayDecoder::characterDeblocking(SObject* node) {
  const CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kVideoChar) return -1;
  return (def->kindData.video.flags >> 1) & 7;
}

}  // namespace coreplayer
