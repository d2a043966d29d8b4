// The display decoders' hand-off of each decoded frame to what shows it (a GPU target, a stage-video plane,
// the node's bits) and their pixel access: the current picture read pixel by pixel or row by row, converted
// into bitmaps (large pictures in row bands on the player's background workers, as jobs of the
// video-conversion kind), and the row caches of the software renderer's span filler.
#include <algorithm>
#include <mutex>

#include "media/codecs/bitmap_bits.h"
#include "media/video/decode/video_display_decoder.h"
#include "media/video/decode/video_host.h"
#include "platform/host/threads/background_threads.h"
#include "player/core/player/core_player.h"
#include "player/core/util/vexil_string.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"

namespace coreplayer {

namespace {

// Rows [first, end) of a picture into the target, whose row r lies at pixels + r * rowBytes.
struct ConvertRowsJob {
  const vcodec::VideoCodecHandle* handle = nullptr;
  uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;
  int32_t first = 0;
  int32_t end = 0;
};

void convertRowsToArgb(const ConvertRowsJob& job) {
  const vcodec::VideoCodecHandle& h = *job.handle;
  const int32_t rows = job.end - job.first;
  if (rows <= 0) return;
  // The planes from the band's first row (even: its chroma row is first / 2).
  vcodec::YuvPlanes planes = *h.planes;
  planes.y += int64_t{job.first} * h.lumaStride;
  const int64_t chroma = int64_t{job.first / 2} * h.chromaStride;
  if (planes.u) planes.u += chroma;
  if (planes.v) planes.v += chroma;
  if (planes.a) planes.a += int64_t{job.first} * h.alphaStride;
  vcodec::RgbSurface surface;
  surface.format = 3;
  surface.width = h.width;
  surface.height = rows;
  if (job.rowBytes >= 0) {
    surface.rowBytes = job.rowBytes;
    surface.pixels = job.pixels + int64_t{job.first} * job.rowBytes;
  } else {
    // Bottom-up: the band's last row has the lowest address.
    surface.bottomUp = true;
    surface.rowBytes = -job.rowBytes;
    surface.pixels = job.pixels + int64_t{job.end - 1} * job.rowBytes;
  }
  vcodec::videoHandlePlanesToArgb(&h, h.width, rows, planes, h.lumaStride, h.chromaStride, h.alphaStride,
                                  &surface);
}

void registerConvertJob() {
  static std::once_flag once;
  std::call_once(once, [] {
    host::setBackgroundJobHandler(host::kJobVideoConvert,
                                  [](void* job) { convertRowsToArgb(*static_cast<ConvertRowsJob*>(job)); });
  });
}

bool hasPicture(const vcodec::VideoCodecHandle* h) {
  return h && h->planes && h->planes->y && h->table && h->width > 0 && h->height > 0;
}

}  // namespace

namespace {

// The colour-space code a stage-video node hears for a plane: its id 0 to 3 (plus 16 for full range), any
// other 5.
int32_t planeColorSpaceCode(const IVideoPlane& plane) {
  int32_t id = -1;
  bool fullRange = false;
  plane.getColorSpace(&id, &fullRange);
  if (id < 0 || id > 3) return 5;
  return id | (fullRange ? 0x10 : 0);
}

}  // namespace

bool VideoDisplayDecoder::handOffFrame(SObject* node, int32_t width, int32_t height, bool gpuAllowed,
                                       bool alpha, uint32_t format) {
  if (!node) return false;
  if (width > kMaxSide || height > kMaxSide) {
    freeBitsPixels();
    return false;
  }
  VideoStageNode* stageNode = display_ ? display_->findStageVideoNode(node) : nullptr;
  // The GPU canvas path: a canvas or surface of the frame's size takes the frame, the bits keep none.
  if (gpuAllowed && display_ && !stageNode) {
    if (gpuSuspended_ || !display_->gpuMode()) {
      gpuCanvas_.reset();
      gpuSurface_.reset();
    } else {
      const auto fits = [&](const std::unique_ptr<VideoGpuTarget>& target) {
        return target && target->width() == width && target->height() == height && target->ready(alpha);
      };
      if (!fits(gpuCanvas_)) gpuCanvas_.reset();
      if (!fits(gpuSurface_)) gpuSurface_.reset();
      if (!gpuCanvas_ && !gpuSurface_ && width > 0 && height > 0) {
        const int32_t flags = alpha ? 0x9000 : 0x1000;
        gpuCanvas_ = display_->createCanvas(width, height, flags);
        if (!gpuCanvas_) gpuSurface_ = display_->createVideoSurface(width, height, flags);
        // Neither: the bitmap path for good.
        if (!gpuCanvas_ && !gpuSurface_) gpuSuspended_ = gpuFailed_ = true;
      }
      if (gpuCanvas_ || gpuSurface_) {
        if (!bits_) bits_ = std::make_shared<BitmapBits>();
        if (bits_->format() != bmExternal) {
          releaseFill();
          bits_->reset(false);
        }
        bits_->setHeader(bmExternal, width, height);
        becomeOutsideFrame();
        if (renderStateNotice_) dispatchVideoRenderState(node);
        return false;
      }
      freeBitsPixels();
    }
  }
  // Taking over a node another display decoder fed: its plane comes along, shown on this node's stage
  // video.
  auto* other = dynamic_cast<VideoDisplayDecoder*>(node->videoSource());
  if (other && other != this && !alpha) {
    if (stageNode) renderStateChanged_ = true;
    if (other->plane_) {
      // This decoder's own plane goes, and no node goes on showing it.
      if (plane_ && display_) display_->detachNodesShowing(plane_.get());
      plane_ = std::move(other->plane_);
      if (display_) display_->detachNodesShowing(plane_.get());
      giveColorConversion(plane_.get(), gpuAllowed);
      if (stageNode) stageNode->attachPlane(plane_.get());
    }
    // The node's reference goes to this decoder (it may have been the other one's last).
    node->setVideoSource(this);
  }
  // The stage-video plane, made or resized for the frame.
  if (stageNode && !planeFailed_ && !alpha) {
    if (plane_ && (plane_->frameWidth() != width || plane_->frameHeight() != height)) {
      renderStateChanged_ = true;
      if (plane_->allocateFrames(width, height)) {
        display_->redrawWholeStage();
      } else {
        stageNode->attachPlane(nullptr);
        plane_.reset();
        planeFailed_ = true;
      }
    } else if (!plane_) {
      plane_ = display_->createVideoPlane();
      if (plane_ && plane_->allocateFrames(width, height)) {
        giveColorConversion(plane_.get(), gpuAllowed);
        stageNode->attachPlane(plane_.get());
      } else {
        plane_.reset();
        planeFailed_ = true;
      }
      renderStateChanged_ = true;
    }
  }
  // The bitmap: its pixels stay while the size and alpha hold; a rebuilt one brings a notice.
  const bool kept = bits_ && bits_->getWidth() == width && bits_->getHeight() == height &&
                    alphaBits_ == alpha && (bits_->hasPixels() || bits_->format() == bmExternal);
  const bool made = sizeTarget(node, width, height, gpuAllowed, alpha, format);
  if (!kept) {
    alphaBits_ = alpha;
    renderStateNotice_ = true;
  }
  // A plane that shows the video moves with the stage.
  if (gpuAllowed && plane_ && display_) display_->invalidateWholeStage();
  if (renderStateNotice_) dispatchVideoRenderState(node, stageNode);
  if (renderStateChanged_ && stageNode) {
    renderStateChanged_ = false;
    display_->redrawWholeStage();
    VexilString codec;
    const char* codecInfo = codecText(&codec);
    if (plane_)
      stageNode->dispatchRenderState(1, planeColorSpaceCode(*plane_), codecInfo);
    else
      stageNode->dispatchRenderState(0, 5, codecInfo);
  }
  return made && bits_->format() == bm32Bit;
}

void VideoDisplayDecoder::giveColorConversion(IVideoPlane* plane, bool gpuAllowed) const {
  if (gpuAllowed)
    plane->setColorInfo(matrix3x3_, colorSpaceCode(), lumaOffset());
  else
    plane->setColorInfo(nullptr, 6, 0);
}

const char* VideoDisplayDecoder::codecText(VexilString* out) {
  // The codec text goes only to content of the maker's own domain.
  const auto* core = dynamic_cast<CorePlayer*>(player_);
  return core && core->isRootFromMakerDomain() && describeCodec(out) > 0 ? out->c_str() : nullptr;
}

void VideoDisplayDecoder::stopDisplay(SObject* node, const IVideoPlane* extraPlane) {
  bool detached = false;
  if (VideoStageNode* stageNode = display_ && node ? display_->findStageVideoNode(node) : nullptr) {
    stageNode->attachPlane(nullptr);
    detached = true;
  }
  if (display_ && extraPlane) detached = display_->detachNodesShowing(extraPlane) || detached;
  plane_.reset();
  planeFailed_ = false;
  if (detached) display_->redrawWholeStage();
}

void VideoDisplayDecoder::refreshPlane(SObject* node) {
  if (!display_ || !node || !display_->findStageVideoNode(node)) return;
  const FrameInfo frame = currentFrame();
  handOffFrame(node, frame.width, frame.height, true, false, bm32Bit);
  const vcodec::VideoCodecHandle* handle = codecHandle();
  if (plane_ && hasPicture(handle)) {
    // The surface after the one last handed out; the first one before any was.
    PlaneSurface* surface = plane_->slotAt(-1);
    if (!surface) surface = plane_->slotAt(0);
    if (surface) plane_->takeFrame(surface, *handle);
  }
  display_->redrawWholeStage();
}

void VideoDisplayDecoder::detachDisplay(SObject* node) {
  stopDisplay(node, plane_.get());
}

void VideoDisplayDecoder::freeBitsPixels() {
  // Bits without pixels of their own (kind 6) hold this decoder: purging them would release it.
  if (!bits_ || bits_->format() == bmExternal) return;
  releaseFill();
  bits_->purgeBits(true);
}

void VideoDisplayDecoder::dispatchVideoRenderState(SObject* node, VideoStageNode* stageNode) {
  const CharacterDef* def = node ? node->character() : nullptr;
  if (!def || def->kind != kVideoChar) return;
  // A node shown on a stage video's plane: the stage video hears how the frames are drawn.
  if (stageNode && plane_) return;
  renderStateNotice_ = false;
  VexilString codec;
  const char* codecInfo = codecText(&codec);
  if (dispatchVideoRenderStateEvent) dispatchVideoRenderStateEvent(node, false, codecInfo);
}

bool VideoDisplayDecoder::readPixelRow32(int32_t x, int32_t y, int32_t count, uint32_t* out) {
  const vcodec::VideoCodecHandle* h = codecHandle();
  if (!hasPicture(h) || !out) return false;
  vcodec::videoHandleSpanToArgb(h, x, y, std::max(count, 0), out);
  return true;
}

bool VideoDisplayDecoder::readPixel32(int32_t x, int32_t y, uint32_t* out) {
  const vcodec::VideoCodecHandle* h = codecHandle();
  if (!hasPicture(h) || !out) return false;
  vcodec::videoHandlePixelToArgb(h, x, y, out);
  return true;
}

bool VideoDisplayDecoder::readPixelRow16(int32_t x, int32_t y, int32_t count, uint16_t* out, bool variant) {
  const vcodec::VideoCodecHandle* h = codecHandle();
  if (!hasPicture(h) || !out) return false;
  vcodec::videoHandleSpanTo16(h, x, y, std::max(count, 0), out, variant ? 5 : 4);
  return true;
}

bool VideoDisplayDecoder::readPixel16(int32_t x, int32_t y, uint16_t* out, bool variant) {
  const vcodec::VideoCodecHandle* h = codecHandle();
  if (!hasPicture(h) || !out) return false;
  vcodec::videoHandlePixelTo16(h, x, y, out, variant ? 5 : 4);
  return true;
}

bool VideoDisplayDecoder::convertFrameToBitmap16(BitmapBits* bits) {
  if (!bits || !hasPicture(codecHandle())) return false;
  bits->lockBits(false);
  uint8_t* pixels = bits->getBaseAddress();
  const int32_t width = bits->getWidth(), height = bits->getHeight(), rowBytes = bits->rowBytes();
  const bool done = pixels && bits->format() == bm16Bit && width > 0;
  if (done) {
    for (int32_t row = 0; row < height; ++row)
      readPixelRow16(0, row << 16, width, reinterpret_cast<uint16_t*>(pixels + int64_t{row} * rowBytes),
                     true);
    bits->invalidateMipRect({0, width, 0, height});
  }
  bits->unlockBits();
  return done;
}

bool VideoDisplayDecoder::convertFrameToArgbBitmap(BitmapBits* bits) {
  if (!bits || !hasPicture(codecHandle())) return false;
  bits->lockBits(false);
  uint8_t* pixels = bits->getBaseAddress();
  const int32_t width = bits->getWidth(), height = bits->getHeight();
  const bool done =
      pixels && bits->format() == bm32Bit && convertFrameToArgb(pixels, bits->rowBytes(), width, height);
  if (done) bits->invalidateMipRect({0, width, 0, height});
  bits->unlockBits();
  return done;
}

bool VideoDisplayDecoder::convertFrameToArgb(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                             ConversionSplit* split) {
  const vcodec::VideoCodecHandle* h = codecHandle();
  if (split) *split = {};
  if (!hasPicture(h) || !pixels || width < h->width || height < h->height ||
      std::abs(int64_t{rowBytes}) < int64_t{h->width} * 4)
    return false;
  const int32_t rows = h->height;
  host::BackgroundThread* taken[kMaxConversionWorkers] = {};
  int32_t workers = 0;
  host::BackgroundThreadManager* pool = player_ ? player_->backgroundWorkers() : nullptr;
  if (pool && rows >= kMinRowsForWorkers) {
    registerConvertJob();
    workers = std::max(pool->acquire(kMaxConversionWorkers, taken, true), 0);
  }
  const int32_t band = workers > 0 ? (rows / (workers + 1)) & ~1 : 0;
  ConvertRowsJob jobs[kMaxConversionWorkers];
  for (int32_t i = 0; i < workers; ++i) {
    jobs[i] = {h, pixels, rowBytes, i * band, (i + 1) * band};
    taken[i]->post(host::kJobVideoConvert, &jobs[i]);
  }
  convertRowsToArgb({h, pixels, rowBytes, workers * band, rows});
  for (int32_t i = 0; i < workers; ++i) taken[i]->waitDone();
  if (split) *split = {workers, band};
  return true;
}

uint8_t* VideoDisplayDecoder::rowCacheBuffer(int32_t bytes, int32_t slot) {
  if (slot < -1 || slot >= kRowCaches - 1) return nullptr;
  RowCache& cache = rowCaches_[slot + 1];
  if (!cache.buffer || cache.capacity < bytes) {
    cache.buffer = std::make_unique<uint8_t[]>(size_t(std::max(bytes, 1)));
    cache.capacity = std::max(bytes, 1);
    cache.key = -1;
    cache.count = 0;
  }
  return cache.buffer.get();
}

bool VideoDisplayDecoder::rowCacheCheck(int32_t key, int32_t count, int32_t slot) {
  if (slot < -1 || slot >= kRowCaches - 1) return true;
  RowCache& cache = rowCaches_[slot + 1];
  if (key != -1 && key == cache.key && cache.count >= count) return false;
  cache.key = key;
  cache.count = count;
  return true;
}

}  // namespace coreplayer
