// The neighbours of the video decoders in their tests, fuzz target and benchmarks: the engine's picture
// allocator and owner, the player as the display decoders see it (a 550 x 400 stage unless set, no GPU, a
// count of active videos, the background workers it is given), a display decoder over a patterned picture
// of its own, a view that shows nodes on stage videos, and the pixels of the node's bits and of a codec
// picture converted by the colour conversion, for comparing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/video_codec_handle.h"
#include "media/video/decode/media_component.h"
#include "media/video/decode/video_display_decoder.h"
#include "media/video/decode/video_host.h"
#include "media/video/decode/yuv_image.h"
#include "platform/host/threads/critical_section.h"
#include "player/core/player/video_plane.h"

namespace testdecode {

class TestAllocator : public VexilVideo::PictureAllocator {
 public:
  coreplayer::BitmapBits* createImage(int32_t width, int32_t height) override {
    auto* bits = new coreplayer::BitmapBits;
    if (!bits->allocBits(coreplayer::bm32Bit, width, height, nullptr, false, true)) {
      delete bits;
      return nullptr;
    }
    return bits;
  }
  VexilVideo::YuvImage* createYuvImage(int32_t, int32_t) override { return new VexilVideo::YuvImage; }
  void takeBack(VexilVideo::DecodedFrame& frame) override {
    delete frame.yuvImage;
    delete frame.image;
    frame = {};
    takenBack++;
  }
  int takenBack = 0;
};

class TestOwner : public VexilVideo::MediaOwner {
 public:
  host::CriticalSection& codecTableLock() override { return lock.section; }
  host::TMutex lock;
};

class TestVideoHost : public coreplayer::VideoHost {
 public:
  bool isGpuRendering() override { return false; }
  bool stageSize(int32_t* width, int32_t* height) override {
    *width = stageWidth;
    *height = stageHeight;
    return true;
  }
  host::CriticalSection& globalCriticalSection() override { return lock.section; }
  int processorCount() override { return 4; }
  void videoActivityChanged(bool started) override { activeVideos += started ? 1 : -1; }
  host::BackgroundThreadManager* backgroundWorkers() override { return workers; }
  host::TMutex lock;
  int32_t stageWidth = 550;
  int32_t stageHeight = 400;
  int32_t activeVideos = 0;
  host::BackgroundThreadManager* workers = nullptr;
};

// A view whose display draws in software and that shows the nodes of `stageNodes` on stage videos. What
// its planes and stage-video nodes are told goes to `log` ("plane" for each plane asked for, "<node> attach"
// and "<node> detach", "<node> render <kind> <colour space>", "frame <size>" for each picture a plane
// takes); planes are made while `makePlanes` holds and refuse to allocate frames while `refuseSurfaces`
// holds.
class StageVideoDisplay : public coreplayer::VideoDisplayFace {
 public:
  class Plane : public coreplayer::IVideoPlane {
   public:
    explicit Plane(StageVideoDisplay* view) : view_(view) {}
    bool takeFrame(coreplayer::PlaneSurface* surface,
                   const coreplayer::vcodec::VideoCodecHandle& f) override {
      view_->log.push_back("frame " + std::to_string(f.width) + "x" + std::to_string(f.height));
      return true;
    }

    bool allocateFrames(int32_t width, int32_t height) override {
      return !view_->refuseSurfaces && IVideoPlane::allocateFrames(width, height);
    }

   private:
    StageVideoDisplay* view_;
  };
  class Node : public coreplayer::VideoStageNode {
   public:
    Node(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void attachPlane(coreplayer::IVideoPlane* plane) override {
      shown_ = plane;
      log_->push_back(name_ + (plane ? " attach" : " detach"));
    }
    coreplayer::IVideoPlane* plane() const override { return shown_; }
    void dispatchRenderState(int32_t kind, int32_t colorSpace, const char*) override {
      log_->push_back(name_ + " render " + std::to_string(kind) + " " + std::to_string(colorSpace));
    }

   private:
    std::string name_;
    std::vector<std::string>* log_;
    coreplayer::IVideoPlane* shown_ = nullptr;
  };

  // `node` shows on a stage video through a stage-video node of that name.
  Node* show(coreplayer::SObject* node, const std::string& name) {
    nodes_.push_back(std::make_unique<Node>(name, &log));
    stageNodes[node] = nodes_.back().get();
    return nodes_.back().get();
  }

  bool gpuMode() override { return false; }
  std::unique_ptr<coreplayer::VideoGpuTarget> createCanvas(int32_t, int32_t, int32_t) override {
    return nullptr;
  }
  std::unique_ptr<coreplayer::VideoGpuTarget> createVideoSurface(int32_t, int32_t, int32_t) override {
    return nullptr;
  }
  coreplayer::VideoStageNode* findStageVideoNode(coreplayer::SObject* node) override {
    const auto found = stageNodes.find(node);
    return found == stageNodes.end() ? nullptr : found->second;
  }
  std::unique_ptr<coreplayer::IVideoPlane> createVideoPlane() override {
    log.push_back("plane");
    return makePlanes ? std::make_unique<Plane>(this) : nullptr;
  }
  bool detachNodesShowing(const coreplayer::IVideoPlane* plane) override {
    bool any = false;
    for (const auto& n : nodes_)
      if (plane && n->plane() == plane) {
        n->attachPlane(nullptr);
        any = true;
      }
    return any;
  }
  void redrawWholeStage() override { redraws++; }
  void invalidateWholeStage() override { invalidations++; }

  std::map<coreplayer::SObject*, coreplayer::VideoStageNode*> stageNodes;
  std::vector<std::string> log;
  bool makePlanes = true, refuseSurfaces = false;
  int32_t redraws = 0, invalidations = 0;

 private:
  std::vector<std::unique_ptr<Node>> nodes_;
};

inline std::vector<uint32_t> bitsPixels(coreplayer::BitmapBits* bits) {
  std::vector<uint32_t> out;
  if (!bits) return out;
  bits->lockBits(false);
  for (int32_t y = 0; y < bits->getHeight(); y++)
    for (int32_t x = 0; x < bits->getWidth(); x++) out.push_back(bits->getPixel(x, y));
  bits->unlockBits();
  return out;
}

// The codec's published picture (width x height) through the colour conversion; empty when it refuses.
inline std::vector<uint32_t> converted(const coreplayer::vcodec::VideoCodecHandle* handle, int32_t width,
                                       int32_t height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  coreplayer::vcodec::RgbSurface surface;
  surface.width = width;
  surface.height = height;
  surface.rowBytes = width * 4;
  surface.pixels = reinterpret_cast<uint8_t*>(pixels.data());
  if (coreplayer::vcodec::videoHandleToRgb(handle, &surface) != 0) pixels.clear();
  return pixels;
}

// A decoder whose current picture is a 4:2:0 frame of the given size (with an alpha plane when asked),
// filled with a pattern that differs on every row and column.
class PlaneDecoder final : public coreplayer::VideoDisplayDecoder {
 public:
  PlaneDecoder(coreplayer::VideoHost* host, int32_t width, int32_t height, bool alpha = false)
      : VideoDisplayDecoder(nullptr, host) {
    const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    y_.resize(size_t(width) * size_t(height));
    u_.resize(size_t(cw) * size_t(ch));
    v_.resize(u_.size());
    for (size_t i = 0; i < y_.size(); ++i) y_[i] = uint8_t(i * 7 + i / size_t(width) * 13);
    for (size_t i = 0; i < u_.size(); ++i) {
      u_[i] = uint8_t(i * 5 + i / size_t(cw) * 3);
      v_[i] = uint8_t(255 - i * 3 - i / size_t(cw) * 11);
    }
    planes_.y = y_.data();
    planes_.u = u_.data();
    planes_.v = v_.data();
    if (alpha) {
      a_.resize(y_.size());
      for (size_t i = 0; i < a_.size(); ++i) a_[i] = uint8_t(i / size_t(width) * 2 + i);
      planes_.a = a_.data();
      handle_.alphaStride = width;
    }
    handle_.table = coreplayer::vcodec::yuvTableCreate(0, false);
    handle_.width = width;
    handle_.height = height;
    handle_.planes = &planes_;
    handle_.lumaStride = width;
    handle_.chromaStride = cw;
  }
  ~PlaneDecoder() override { coreplayer::vcodec::yuvTableFree(handle_.table); }

  int32_t codecIdFor(bool) const override { return 2; }
  int32_t decodeMessage(coreplayer::SObject*, const coreplayer::RtmpMessage&, bool, bool) override {
    return 0;
  }
  int32_t decodeFrame(coreplayer::SObject*, const uint8_t*, uint32_t, int32_t, int32_t, int32_t) override {
    return 0;
  }
  bool isKeyFrame(coreplayer::SObject*, const uint8_t*, uint32_t) override { return false; }
  coreplayer::vcodec::VideoCodecHandle* codecHandle() const override {
    return handle_.planes ? &handle_ : nullptr;
  }
  void presentToBitmap(coreplayer::SObject*) override {}
  int32_t describeCodec(coreplayer::VexilString*) override { return 0; }
  void dropPicture() { handle_.planes = nullptr; }

 private:
  std::vector<uint8_t> y_, u_, v_, a_;
  coreplayer::vcodec::YuvPlanes planes_;
  mutable coreplayer::vcodec::VideoCodecHandle handle_;
};

}  // namespace testdecode
