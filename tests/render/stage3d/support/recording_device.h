// A back end for the device tests that stands in for the GL device: its resources check programs with the
// real validator and keep nothing else; its draws, render targets and resource teardown append lines to
// one log, so a test reads what the core asked of the back end and in which order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/stage3d/agal_summary.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/texture3d.h"

namespace stage3d_testing {

using Log = std::vector<std::string>;

class RecordingTarget final : public coreplayer::RenderTarget3D {
 public:
  RecordingTarget(Log& log, int number) : log_(log), number_(number) {}
  ~RecordingTarget() override { note("destroy"); }
  bool matches(int32_t w, int32_t h, int32_t aa, bool ds, uint32_t format, bool optimize) override {
    return configured_ && w == w_ && h == h_ && aa == aa_ && ds == ds_ && format == format_ &&
           optimize == optimize_;
  }
  bool configure(int32_t w, int32_t h, int32_t aa, bool ds, uint32_t format, bool optimize,
                 bool isBackBuffer) override {
    configured_ = true;
    w_ = w, h_ = h, aa_ = aa, ds_ = ds, format_ = format, optimize_ = optimize;
    note("configure " + std::to_string(w) + "x" + std::to_string(h) + " aa" + std::to_string(aa) + " format" +
         std::to_string(format) + (isBackBuffer ? " back" : ""));
    return !failConfigure;
  }
  void attachColor(coreplayer::Texture3DBase* t, int32_t surface) override {
    note("attach " + std::to_string(t->id()) + ":" + std::to_string(surface));
  }
  void detachColor(coreplayer::Texture3DBase* t, int32_t surface) override {
    note("detach " + std::to_string(t->id()) + ":" + std::to_string(surface));
  }
  void attachExtraColor(coreplayer::Texture3DBase* t, int32_t surface, int32_t slot) override {
    note("attach" + std::to_string(slot) + " " + std::to_string(t->id()) + ":" + std::to_string(surface));
  }
  void detachExtraColor(coreplayer::Texture3DBase* t, int32_t surface, int32_t slot) override {
    note("detach" + std::to_string(slot) + " " + std::to_string(t->id()) + ":" + std::to_string(surface));
  }
  int number() const { return number_; }
  bool failConfigure = false;

 private:
  void note(const std::string& s) { log_.push_back("target" + std::to_string(number_) + " " + s); }
  Log& log_;
  int number_;
  bool configured_ = false;
  int32_t w_ = 0, h_ = 0, aa_ = 0;
  bool ds_ = false, optimize_ = false;
  uint32_t format_ = 0;
};

// Appends "destroy <id>" and "detach <id>" to the log.
template <class Base>
class Recorded : public Base {
 public:
  template <class... A>
  explicit Recorded(Log& log, A&&... a) : Base(std::forward<A>(a)...), log_(log) {}
  ~Recorded() override { log_.push_back("destroy " + std::to_string(this->id())); }
  void detach() override {
    log_.push_back("detach " + std::to_string(this->id()));
    Base::detach();
  }

 protected:
  Log& log_;
};

class RecordingTexture final : public Recorded<coreplayer::Texture3DResource> {
 public:
  using Recorded::Recorded;
  bool uploadFromBitmap(coreplayer::Canvas*, uint32_t, uint32_t) override { return true; }
};

class RecordingCubeTexture final : public Recorded<coreplayer::CubeTexture3DResource> {
 public:
  using Recorded::Recorded;
  bool uploadFromBitmap(coreplayer::Canvas*, uint32_t, uint32_t) override { return true; }
};

class RecordingRectangleTexture final : public Recorded<coreplayer::RectangleTexture3DResource> {
 public:
  using Recorded::Recorded;
  bool uploadFromBitmap(coreplayer::Canvas*, uint32_t, uint32_t) override { return true; }
};

class RecordingProgram final : public Recorded<coreplayer::Program3DResource> {
 public:
  using Recorded::Recorded;
  bool isValid() const override { return uploaded; }
  bool upload(const uint8_t* vb, size_t vl, const uint8_t* fb, size_t fl, korvex::Toplevel*,
              coreplayer::AgalErrorReport& report) override {
    summaries = {};
    uploaded = coreplayer::validateProgramPair(summaries, fb, fl, vb, vl,
                                               coreplayer::validationProfileOf(device()->profile()), report);
    return uploaded;
  }
  void raiseUploadError(const coreplayer::AgalErrorReport& report) override {
    coreplayer::raiseAgalError(report);
  }
  bool uploaded = false;
};

class RecordingIndexBuffer final : public Recorded<coreplayer::IndexBuffer3DResource> {
 public:
  using Recorded::Recorded;
  bool uploadFromShorts(const uint16_t* s, uint32_t start, uint32_t count) override {
    if (uint64_t(start) + count > numIndices) return false;
    coreplayer::markRangeUploaded(ranges, start, count);
    return coreplayer::trackIndexBounds(*this, s, nullptr, count);
  }
  bool uploadFromInts(const uint32_t* s, uint32_t start, uint32_t count) override {
    if (uint64_t(start) + count > numIndices) return false;
    coreplayer::markRangeUploaded(ranges, start, count);
    return coreplayer::trackIndexBounds(*this, s, nullptr, count);
  }
  bool allocate(uint32_t, uint32_t) override { return true; }
};

class RecordingVertexBuffer final : public Recorded<coreplayer::VertexBuffer3DResource> {
 public:
  using Recorded::Recorded;
  bool uploadFromBytes(const uint8_t*, uint32_t, uint32_t start, uint32_t n) override {
    return coreplayer::markRangeUploaded(ranges, start, n);
  }
  bool uploadFromNumbers(const double*, uint32_t start, uint32_t n) override {
    return coreplayer::markRangeUploaded(ranges, start, n);
  }
  bool allocate(uint32_t, uint32_t, uint32_t) override { return true; }
};

class RecordingDevice final : public coreplayer::Device3D {
 public:
  // The log outlives the device: the core's teardown runs after this class is gone.
  RecordingDevice(Log& log, int32_t profile, int32_t swfVersion = 30)
      : Device3D(profile, swfVersion), log(log) {}
  ~RecordingDevice() override { log.push_back("device destroyed"); }

  void setReadRectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void setReadDestination(int32_t, int32_t) override {}
  bool executeDraw() override {
    log.push_back(state().command.kind == coreplayer::kCommandClear ? "clear" : "draw");
    return true;
  }
  void present() override {
    Device3D::present();
    log.push_back("present");
  }
  coreplayer::Texture3DBase* createTexture(int32_t w, int32_t h, uint32_t format, bool optimize,
                                           int32_t streaming) override {
    auto* t = add(new RecordingTexture(log, this, w, h, format));
    t->optimizeForRenderToTexture = optimize;
    t->streamingLevels = uint32_t(streaming);
    return t;
  }
  coreplayer::Texture3DBase* createCubeTexture(int32_t size, uint32_t format, bool optimize,
                                               int32_t streaming) override {
    auto* t = add(new RecordingCubeTexture(log, this, size, format));
    t->optimizeForRenderToTexture = optimize;
    t->streamingLevels = uint32_t(streaming);
    return t;
  }
  coreplayer::Texture3DBase* createRectangleTexture(int32_t w, int32_t h, uint32_t format,
                                                    bool optimize) override {
    auto* t = add(new RecordingRectangleTexture(log, this, w, h, format));
    t->optimizeForRenderToTexture = optimize;
    return t;
  }
  coreplayer::Program3DResource* createProgram() override { return add(new RecordingProgram(log, this)); }
  coreplayer::IndexBuffer3DResource* createIndexBuffer(uint32_t n, uint32_t usage) override {
    return add(new RecordingIndexBuffer(log, this, n, usage));
  }
  coreplayer::VertexBuffer3DResource* createVertexBuffer(uint32_t n, uint32_t d32, uint32_t usage,
                                                         uint32_t instances) override {
    return add(new RecordingVertexBuffer(log, this, n, d32, usage, instances));
  }
  bool presentToWindow(void*) override { return false; }
  bool readPixels(coreplayer::Canvas*) override { return false; }
  int32_t backendCode() const override { return 2; }
  void driverInfo(std::string& text) const override { text = "Recording"; }
  bool isContextLost() const override { return false; }
  int32_t contextStamp() const override { return 0; }
  coreplayer::RenderTarget3D* createRenderTarget(bool isBackBuffer) override {
    log.push_back(isBackBuffer ? "create back buffer" : "create target" + std::to_string(made));
    return new RecordingTarget(log, isBackBuffer ? 99 : made++);
  }
  void setIdCounter(uint32_t v) { resourceIdCounter_ = v; }

  Log& log;
  int made = 0;

 private:
  template <class T>
  T* add(T* r) {
    addResource(r);
    return r;
  }
};

}  // namespace stage3d_testing
