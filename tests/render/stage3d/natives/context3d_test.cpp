// The Context3D natives called from script on the real player, ticked through its idle step: the platform
// player's device is the GL device over a test platform context on the software GL driver. A request gives
// a context on a later tick; the back buffer, the frame, dispose and read-back, the draw and state natives,
// the creation natives and the uploads are checked by their errors and by the pixels they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/video/camera/camera_instance.h"
#include "media/video/camera/platform_camera.h"
#include "media/video/decode/video_display_decoder.h"
#include "media/video/ios/texture/ios_video_texture.h"
#include "media/video/natives/camera_instances.h"
#include "media/video/natives/net_stream_object.h"
#include "media/video/stream/net_stream_core.h"
#include "natives/display/matrix3d_object.h"
#include "natives/events/view/view.h"
#include "natives/instance_glue.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/clock.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_call_recorder.h"
#include "platform/host/runloop/run_loop.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/window.h"
#include "render/stage3d/atf/atf_reader.h"
#include "render/stage3d/atf/block_decoders.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/gl/gpu_video_frame_source.h"
#include "render/stage3d/natives/context3d_object.h"
#include "render/stage3d/natives/stage3d_object.h"
#include "render/stage3d/natives/texture_objects.h"
#include "render/stage3d/natives/video_texture_object.h"
#include "render/stage3d/texture3d.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/support/natives_world.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"
#include "tests/render/stage3d/gl/gl_device_world.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/silent_debugger.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/amf_value_kinds.h"
#include "vm/lib/array_class.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"

namespace natives_testing {
namespace {

using coreplayer::Context3DObject;
using coreplayer::Stage3DObject;
namespace ids = scripts_platform_ids;

class Context3DTest : public NativesWorld, protected stage3d_testing::SoftwareContexts {
 public:
  Context3DTest() : NativesWorld(realParts()) {}
  static coreplayer::PlayerParts& realParts() {
    static coreplayer::PlayerParts parts;
    return parts;
  }
  static void SetUpTestSuite() { make(); }
  // The platform contexts outlive each test's collector, which destroys the last devices over them.
  static void TearDownTestSuite() {
    platforms.clear();
    drop();
  }

 protected:
  void SetUp() override {
    NativesWorld::SetUp();
    if (!why.empty()) GTEST_SKIP() << "EGL cannot make contexts here: " << why;
    auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
    ASSERT_NE(list, nullptr);
    // A stage as large as the platform surface: a baselineConstrained layer must stay inside it.
    list->stageWidth = 64;
    list->stageHeight = 64;
    ownView_ = std::make_unique<coreplayer::View>(player, list);
    ownView_->setRenderMode(coreplayer::kRenderDirect);
    // The platform's device: a GL device of OpenGL ES 3 over a context of its own with a 64 x 64 surface.
    player->stage3DDevices = [this](int32_t, int32_t profile, bool* retry) -> coreplayer::Device3D* {
      if (retryTicks > 0) {
        retryTicks--;
        *retry = true;
        return nullptr;
      }
      auto made = std::make_unique<stage3d_testing::TestGlContext3D>(eagl[1], 3, 64, 64);
      platforms.push_back(std::move(made));
      return new coreplayer::GlDevice3D(platforms.back().get(), profile, player->maxSwfVersion);
    };
  }
  void TearDown() override {
    NativesWorld::TearDown();
    ownView_.reset();
    host::gfx::EAGLContext::setCurrentContext(nullptr);
  }

  // A listener named `name` of `type` events on `target`, kept in keep[slot].
  void listen(Atom target, const char* type, const char* name, int slot) {
    Atom listener = newListener(name);
    keep[slot] = object(listener);
    add(target, type, handlerOf(listener));
  }
  // A new video texture of the context (kept in keep[10]) whose "textureReady" (keep[11]) and "renderState"
  // (keep[12]) events are logged as "ready" and "state"; each render state's status and colour space also
  // go to `states`.
  Atom listenedVideoTexture(Atom c, std::vector<std::string>& states) {
    Atom video = call(c, "createVideoTexture");
    keep[10] = object(video);
    listen(video, "textureReady", "ready", 11);
    listen(video, "renderState", "state", 12);
    actions["state"] = [this, &states](coreplayer::EventObject* e) {
      states.push_back(text(get(e->toAtom(), "status")) + " " + text(get(e->toAtom(), "colorSpace")));
    };
    return video;
  }
  // The Stage3D of slot 0 (keep[2]) with a "context3DCreate" listener (keep[3]) and an "error" one (keep[4]).
  Atom stage3D() {
    Atom s = coreplayer::createStage3DObject(platformClass(ids::kClass_Stage3D), nullptr, 0, ownView_.get())
                 ->toAtom();
    keep[2] = object(s);
    listen(s, "context3DCreate", "create", 3);
    listen(s, "error", "error", 4);
    return s;
  }
  static Stage3DObject* native(Atom s) { return static_cast<Stage3DObject*>(object(s)); }
  static Context3DObject* context(Atom c) { return static_cast<Context3DObject*>(object(c)); }
  // The movie's code: a script error it does not expect fails the test with the error's message.
  void script(const std::function<void()>& work) {
    run([&] {
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(get(thrown, "message"));
    });
  }
  void tick() {
    run([&] { player->doIdle(true); });
  }
  // A live context of `profile` (kept in keep[5]) with a 64 x 64 back buffer and error checking on.
  Atom live(const char* profile = "baseline", bool configure = true) {
    Atom c = korvex::kNullObjectAtom;
    run([&] {
      Atom s = stage3D();
      call(s, "requestContext3D", {str("auto"), str(profile)});
    });
    tick();
    run([&] {
      c = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
      keep[5] = korvex::isObject(c) ? object(c) : nullptr;
      if (c == korvex::kNullObjectAtom || !configure) return;
      set(c, "enableErrorChecking", korvex::kTrueAtom);
      EXPECT_EQ(errorOf([&] {
                  call(c, "configureBackBuffer", {integer(64), integer(64), integer(0), korvex::kFalseAtom});
                }),
                -1)
          << text(get(thrown, "message"));
    });
    return c;
  }
  Atom numbers(std::initializer_list<double> values) {
    auto* v = korvex::VectorClass::newVector(toplevel, toplevel->numberClass(), uint32_t(values.size()));
    uint32_t i = 0;
    for (double d : values) v->setUintProperty(i++, num(d));
    return v->toAtom();
  }
  Atom uints(std::initializer_list<uint32_t> values) {
    auto* v = korvex::VectorClass::newVector(toplevel, toplevel->uintClass(), uint32_t(values.size()));
    uint32_t i = 0;
    for (uint32_t u : values) v->setUintProperty(i++, num(u));
    return v->toAtom();
  }
  Atom bytes(const std::vector<uint8_t>& data, bool littleEndian = true) {
    Atom b = construct(toplevel->builtinClass(korvex::kAmfByteArrayClassIndex));
    auto& array = static_cast<korvex::ByteArrayObject*>(object(b))->array();
    if (!data.empty()) array.write(data.data(), uint32_t(data.size()));
    array.setEndian(littleEndian ? korvex::DataIOBase::kLittleEndian : korvex::DataIOBase::kBigEndian);
    return b;
  }
  Atom bitmap(int32_t width, int32_t height, uint32_t fill) {
    return construct(platformClass(ids::kClass_BitmapData),
                     {integer(width), integer(height), korvex::kTrueAtom, num(fill)});
  }
  uint32_t pixelOf(Atom bitmapData, int32_t x, int32_t y) {
    return uint32_t(korvex::AvmCore::toUint32(call(bitmapData, "getPixel32", {integer(x), integer(y)})));
  }
  // The back buffer (kept in keep[7]) after the texture is drawn over the whole of it, sampled nearest, with
  // its level 0 at the top.
  Atom drawn(Atom c, Atom texture, int readMode = 0) {
    Atom vb = call(c, "createVertexBuffer", {integer(4), integer(4)});
    call(vb, "uploadFromVector",
         {numbers({-1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1}), integer(0), integer(4)});
    Atom ib = call(c, "createIndexBuffer", {integer(6)});
    call(ib, "uploadFromVector", {uints({0, 1, 2, 0, 2, 3}), integer(0), integer(6)});
    call(c, "setProgram",
         {program(c, "mov op, va0; mov v0, va1",
                  "tex ft0, v0, fs0 <filter=0, mode=" + std::to_string(readMode) + ">; mov oc, ft0")});
    call(c, "setVertexBufferAt", {integer(0), vb, integer(0), str("float2")});
    call(c, "setVertexBufferAt", {integer(1), vb, integer(2), str("float2")});
    call(c, "setTextureAt", {integer(0), texture});
    call(c, "clear");
    call(c, "drawTriangles", {ib});
    Atom target = bitmap(64, 64, 0);
    keep[7] = object(target);
    call(c, "drawToBitmapData", {target});
    return target;
  }
  // The content's upload switches, as the device took them at creation.
  static void switches(Atom c, bool strictMip, bool compressedUpload) {
    context(c)->device()->setUploadSwitches(strictMip, compressedUpload);
  }
  // A program of the assembler's text, uploaded.
  Atom program(Atom c, const std::string& vertex, const std::string& fragment) {
    Atom p = call(c, "createProgram");
    call(p, "upload",
         {bytes(stage3d_testing::assembleText(false, 1, vertex)),
          bytes(stage3d_testing::assembleText(true, 1, fragment))});
    return p;
  }

  std::unique_ptr<coreplayer::View> ownView_;
  static inline std::vector<std::unique_ptr<stage3d_testing::TestGlContext3D>> platforms;
  int32_t retryTicks = 0;
};

TEST_F(Context3DTest, ARequestIsAnsweredOnALaterTickWithALiveContextOfTheProfile) {
  struct Case {
    const char* profile;
    int32_t version;
    const char* driverInfo;
  };
  const Case cases[] = {
      {"baseline", 30, "OpenGL"},
      {"baselineExtended", 30, "OpenGL (Baseline Extended)"},
      {"standard", 40, "OpenGL (Standard)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    player->maxSwfVersion = c.version;
    log.clear();
    script([&] {
      Atom s = stage3D();
      call(s, "requestContext3D", {str("auto"), str(c.profile)});
      EXPECT_EQ(get(s, "context3D"), korvex::kNullObjectAtom) << "nothing before the creation step";
    });
    EXPECT_TRUE(log.empty());
    tick();
    EXPECT_EQ(names(), std::vector<std::string>{"create"});
    script([&] {
      Atom ctx = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
      ASSERT_NE(ctx, korvex::kNullObjectAtom);
      EXPECT_EQ(text(get(ctx, "profile")), c.profile);
      EXPECT_EQ(text(get(ctx, "driverInfo")), c.driverInfo);
    });
  }
}

// The device takes the switches of the content that asked, by its version: the six capabilities from the
// player mask and the 8-bit set, the upload switches from the 3D set (on from version 30).
TEST_F(Context3DTest, TheDeviceTakesTheSwitchesOfTheAskingContentsVersion) {
  struct Case {
    uint32_t version;
    bool uploadSwitches;
    bool renderToTextureClearOnce;  // capability 5: bit 44 of the mask, from version 17
  };
  const Case cases[] = {{16, false, false}, {29, false, true}, {30, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    run([&] {
      movie->swfVersion = k.version;
      auto* running = coreplayer::PlayerCodeContext::create(player->gc, nullptr, movie, nullptr);
      keep[12] = running;
      movie->swfVersion = 0;
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(running));
      call(stage3D(), "requestContext3D", {str("auto"), str("baseline")});
    });
    tick();
    run([&] {
      Atom c = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
      ASSERT_NE(c, korvex::kNullObjectAtom);
      coreplayer::Device3D* d = context(c)->device();
      EXPECT_EQ(d->strictMip(), k.uploadSwitches);
      EXPECT_EQ(d->compressedUpload(), k.uploadSwitches);
      EXPECT_EQ(d->capability(coreplayer::kCapRenderToTextureClearOnce), k.renderToTextureClearOnce);
      for (uint32_t cap : {1u, 2u, 3u, 4u, 6u}) EXPECT_TRUE(d->capability(cap)) << cap;
      call(c, "dispose", {korvex::kFalseAtom});
    });
  }
}

TEST_F(Context3DTest, ATryAgainAnswerRepeatsTheAttemptEveryTickAndASetNegotiatesTheHighestProfile) {
  player->maxSwfVersion = 40;
  retryTicks = 2;
  script([&] {
    Atom s = stage3D();
    auto* list = korvex::VectorClass::newVector(toplevel, toplevel->stringClass(), 2);
    list->setUintProperty(0, str("baseline"));
    list->setUintProperty(1, str("standard"));
    call(s, "requestContext3DMatchingProfiles", {list->toAtom()});
  });
  const int32_t before = player->stage3DDeviceRequests;
  tick();
  tick();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(native(static_cast<korvex::ScriptObject*>(keep[2])->toAtom())->retryCount(), 2);
  tick();
  EXPECT_EQ(player->stage3DDeviceRequests - before, 3);
  EXPECT_EQ(names(), std::vector<std::string>{"create"});
  script([&] {
    Atom ctx = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
    EXPECT_EQ(text(get(ctx, "profile")), "standard") << "the device's ES 3 offers more";
  });
}

TEST_F(Context3DTest, TheBackBufferIsCheckedAgainstItsRangeAndTheFrameMustBeCleared) {
  player->maxSwfVersion = 30;
  Atom c = live("baseline", false);
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    // Before any configuration a small maximum is raised to 32.
    set(c, "maxBackBufferWidth", integer(10));
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "maxBackBufferWidth")), 32);
    set(c, "maxBackBufferWidth", integer(4096));
    auto configure = [&](int32_t w, int32_t h, int32_t aa) {
      return errorOf([&] {
        call(c, "configureBackBuffer", {integer(w), integer(h), integer(aa), korvex::kFalseAtom});
      });
    };
    // The content version decides between the range error and the plain size error.
    movie->swfVersion = 30;
    EXPECT_EQ(configure(31, 64, 0), 3780);
    movie->swfVersion = 29;
    EXPECT_EQ(configure(31, 64, 0), 3669);
    EXPECT_EQ(configure(64, 32, 16), -1);
    EXPECT_EQ(context(c)->backBufferRequest()->antiAlias, 8);
    EXPECT_EQ(configure(64, 32, -1), -1);
    EXPECT_EQ(context(c)->backBufferRequest()->antiAlias, 0);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "backBufferWidth")), 64);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "backBufferHeight")), 32);

    set(c, "maxBackBufferWidth", integer(10));
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "maxBackBufferWidth")), 64) << "never below the request";
    set(c, "maxBackBufferHeight", integer(100000));
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "maxBackBufferHeight")),
              std::min(16384, context(c)->device()->maxBackBufferSize()))
        << "the device's limit, at most 16384";

    // present without a clear: an error only with error checking.
    EXPECT_EQ(errorOf([&] { call(c, "present"); }), -1);
    set(c, "enableErrorChecking", korvex::kTrueAtom);
    EXPECT_EQ(errorOf([&] { call(c, "present"); }), 3692);
    EXPECT_EQ(errorOf([&] {
                call(c, "clear");
                call(c, "present");
              }),
              -1);
  });
}

TEST_F(Context3DTest, BestResolutionConfiguresTheWindowsScaleAndTheBoundsFollowTheLayer) {
  auto* list = dynamic_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  list->window()->contentScale[0].setFactor(0, 2);
  Atom c = live("baseline", false);
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    Atom s = static_cast<korvex::ScriptObject*>(keep[2])->toAtom();
    set(s, "x", num(10));
    call(c, "configureBackBuffer",
         {integer(40), integer(32), integer(0), korvex::kFalseAtom, korvex::kTrueAtom});
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "backBufferWidth")), 80) << "twice the size";
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "backBufferHeight")), 64);
    EXPECT_EQ(native(s)->bounds(), (Stage3DObject::Bounds{10, 0, 50, 32})) << "in stage pixels";
    EXPECT_EQ(list->window()->stage3DHole, (coreplayer::SRECT{20, 100, 0, 64})) << "in view pixels";
    call(c, "configureBackBuffer", {integer(40), integer(32), integer(0), korvex::kFalseAtom});
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "backBufferWidth")), 40) << "without the flag";
    // A back buffer scaled otherwise than the window: its size times the ratio of the two scales.
    EXPECT_EQ(native(s)->bounds(), (Stage3DObject::Bounds{10, 0, 90, 64}));
    // Hidden, the layer collapses to its position and leaves no hole in the background.
    set(s, "visible", korvex::kFalseAtom);
    EXPECT_EQ(native(s)->bounds(), (Stage3DObject::Bounds{10, 0, 10, 0}));
    EXPECT_TRUE(list->window()->stage3DHole.isEmpty());
  });
  list->window()->contentScale[0].setFactor(0, 1);
}

TEST_F(Context3DTest, ClearClampsDepthAndStencilAndTheReadBackRaisesAlphaToTheLargestColour) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    struct Case {
      double depth;
      uint32_t stencil;
      float wantDepth;
      uint8_t wantStencil;
    };
    for (const Case& k : {Case{2, 300, 1, 255}, Case{-1, 7, 0, 7}, Case{std::nan(""), 0, 1, 0}}) {
      call(c, "clear", {num(0), num(0), num(0), num(1), num(k.depth), num(k.stencil)});
      EXPECT_EQ(context(c)->device()->state().command.clearDepth, k.wantDepth) << k.depth;
      EXPECT_EQ(context(c)->device()->state().command.clearStencil, k.wantStencil) << k.stencil;
    }
    // Red with alpha 0 comes back opaque red.
    call(c, "clear", {num(1), num(0), num(0), num(0)});
    Atom target = bitmap(64, 64, 0);
    keep[6] = object(target);
    call(c, "drawToBitmapData", {target});
    for (int32_t y : {0, 31, 63})
      for (int32_t x : {0, 40, 63}) EXPECT_EQ(pixelOf(target, x, y), 0xFFFF0000u) << x << "," << y;

    EXPECT_EQ(errorOf([&] { call(c, "drawToBitmapData", {korvex::kNullObjectAtom}); }), 2007);
    Atom rect = construct(platformClass(ids::kClass_Rectangle), {num(64), num(0), num(8), num(8)});
    EXPECT_EQ(errorOf([&] { call(c, "drawToBitmapData", {target, rect}); }), -1) << "x at the width: nothing";
    Atom point = construct(platformClass(ids::kClass_Point), {num(-1), num(0)});
    EXPECT_EQ(errorOf([&] { call(c, "drawToBitmapData", {target, korvex::kNullObjectAtom, point}); }), 3802);
    Atom nanPoint = construct(platformClass(ids::kClass_Point), {num(std::nan("")), num(0)});
    EXPECT_EQ(errorOf([&] {
                call(c, "drawToBitmapData", {target, korvex::kNullObjectAtom, nanPoint});
              }),
              3802);
    // Newer applications copy the source rectangle to the point; version 60 and older the whole back buffer
    // to the origin.
    for (int32_t version : {61, 60}) {
      player->maxSwfVersion = version;
      Atom part = bitmap(64, 64, 0xFF0000FFu);
      keep[7] = object(part);
      Atom from = construct(platformClass(ids::kClass_Rectangle), {num(0), num(0), num(8), num(8)});
      Atom to = construct(platformClass(ids::kClass_Point), {num(16), num(16)});
      call(c, "drawToBitmapData", {part, from, to});
      EXPECT_EQ(pixelOf(part, 20, 20), 0xFFFF0000u) << version;
      EXPECT_EQ(pixelOf(part, 2, 2), version > 60 ? 0xFF0000FFu : 0xFFFF0000u) << version;
      EXPECT_EQ(pixelOf(part, 40, 40), version > 60 ? 0xFF0000FFu : 0xFFFF0000u) << version;
    }
    call(target, "dispose");
    EXPECT_EQ(errorOf([&] { call(c, "drawToBitmapData", {target}); }), 2015);
  });
}

TEST_F(Context3DTest, ADrawnTriangleLandsInTheReadBackAndDrawsCountUntilPresent) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    // A triangle over the top half, green.
    Atom vb = call(c, "createVertexBuffer", {integer(3), integer(2)});
    call(vb, "uploadFromVector", {numbers({-1, 1, 1, 1, 0, 0}), integer(0), integer(3)});
    Atom ib = call(c, "createIndexBuffer", {integer(3)});
    call(ib, "uploadFromVector", {uints({0, 1, 2}), integer(0), integer(3)});
    Atom p = program(c, "mov op, va0", "mov oc, fc0");
    call(c, "setProgram", {p});
    call(c, "setVertexBufferAt", {integer(0), vb, integer(0), str("float2")});
    call(c, "setProgramConstantsFromVector", {str("fragment"), integer(0), numbers({0, 1, 0, 1})});
    call(c, "clear", {num(0), num(0), num(0), num(1)});
    call(c, "drawTriangles", {ib});
    Atom target = bitmap(64, 64, 0);
    keep[6] = object(target);
    call(c, "drawToBitmapData", {target});
    EXPECT_EQ(pixelOf(target, 4, 4), 0xFF00FF00u) << "top rows hold the triangle";
    EXPECT_EQ(pixelOf(target, 4, 60), 0xFF000000u) << "bottom rows the clear colour";

    // Without a program bound the draw fails its checks: the validator names the error.
    call(c, "setProgram", {korvex::kNullObjectAtom});
    EXPECT_EQ(errorOf([&] { call(c, "drawTriangles", {ib}); }), 3600);
    call(c, "setProgram", {p});
    EXPECT_EQ(errorOf([&] { call(c, "drawTriangles", {korvex::kNullObjectAtom}); }), 2007);

    // The draw-call limit: with error checking the 32769th raises, without it is dropped.
    coreplayer::Device3D* device = context(c)->device();
    while (device->drawCallsSincePresent() < coreplayer::Device3D::kDrawCallLimit) device->countDrawCall();
    EXPECT_EQ(errorOf([&] { call(c, "drawTriangles", {ib}); }), 3690);
    set(c, "enableErrorChecking", korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] { call(c, "drawTriangles", {ib}); }), -1);
    call(c, "present");
    EXPECT_EQ(device->drawCallsSincePresent(), 0u);
  });
}

TEST_F(Context3DTest, DisposeKeepsAnAnsweringDeadContextAndRecreatesOnlyWhenAsked) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  log.clear();
  script([&] {
    Atom ib = call(c, "createIndexBuffer", {integer(3)});
    keep[6] = object(ib);
    call(c, "dispose", {korvex::kFalseAtom});
    EXPECT_EQ(text(get(c, "driverInfo")), "Disposed");
    EXPECT_EQ(korvex::AvmCore::toInt32(get(c, "backBufferWidth")), 0);
    EXPECT_EQ(get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D"),
              korvex::kNullObjectAtom);
    // The draw family raises 3694 only with error checking; creation always.
    EXPECT_EQ(errorOf([&] { call(c, "drawTriangles", {ib}); }), 3694);
    EXPECT_EQ(errorOf([&] { call(c, "createProgram"); }), 3694);
    EXPECT_EQ(errorOf([&] {
                call(ib, "uploadFromVector", {uints({0, 1, 2}), integer(0), integer(3)});
              }),
              3694)
        << "a buffer of a disposed context";
    set(c, "enableErrorChecking", korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] {
                call(c, "clear");
                call(c, "drawTriangles", {ib});
                call(c, "present");
              }),
              -1);
  });
  tick();
  EXPECT_TRUE(log.empty()) << "dispose(false) asks for nothing";

  Atom again = live();
  log.clear();
  script([&] { call(again, "dispose"); });
  tick();
  EXPECT_EQ(names(), std::vector<std::string>{"create"});
  script([&] {
    Atom fresh = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
    EXPECT_NE(fresh, korvex::kNullObjectAtom);
    EXPECT_NE(fresh, again) << "a new Context3D; the old one stays disposed";
    EXPECT_EQ(text(get(again, "driverInfo")), "Disposed");
  });
}

TEST_F(Context3DTest, AnUploadedTextureSamplesToItsBitmapsPixels) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    // A 2 x 2 texture of four colours over the whole back buffer, sampled nearest: each quarter one texel.
    Atom source = bitmap(2, 2, 0);
    keep[6] = object(source);
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (int32_t i = 0; i < 4; i++)
      call(source, "setPixel32", {integer(i % 2), integer(i / 2), num(texels[i])});
    Atom texture = call(c, "createTexture", {integer(2), integer(2), str("bgra"), korvex::kFalseAtom});
    call(texture, "uploadFromBitmapData", {source});
    call(texture, "uploadFromBitmapData", {source, integer(1)});
    Atom target = drawn(c, texture);
    EXPECT_EQ(pixelOf(target, 16, 16), texels[0]);
    EXPECT_EQ(pixelOf(target, 48, 16), texels[1]);
    EXPECT_EQ(pixelOf(target, 16, 48), texels[2]);
    EXPECT_EQ(pixelOf(target, 48, 48), texels[3]);
  });
}

TEST_F(Context3DTest, ADeviceFoundLostAtPresentIsDisposedAndRecreated) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  log.clear();
  platforms.back()->lost = true;
  script([&] {
    // With error checking the lost device's clear fails, and the validator finds nothing wrong: 3710.
    EXPECT_EQ(errorOf([&] { call(c, "clear"); }), 3710);
    // Without it the clear fails quietly; the present finds the loss.
    set(c, "enableErrorChecking", korvex::kFalseAtom);
    call(c, "clear");
    call(c, "present");
    EXPECT_EQ(text(get(c, "driverInfo")), "Disposed");
  });
  platforms.back()->lost = false;
  tick();
  EXPECT_EQ(names(), std::vector<std::string>{"create"});
  script([&] {
    Atom fresh = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
    EXPECT_NE(fresh, korvex::kNullObjectAtom);
    EXPECT_NE(fresh, c);
  });
}

TEST_F(Context3DTest, TheStateNativesCheckTheirArgumentsBeforeTheDevice) {
  player->maxSwfVersion = 30;
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    movie->swfVersion = 30;
    Atom vb = call(c, "createVertexBuffer", {integer(3), integer(4)});
    Atom matrix = construct(platformClass(ids::kClass_Matrix3D));
    Atom texture = call(c, "createTexture", {integer(8), integer(8), str("bgra"), korvex::kFalseAtom});
    Atom cube = call(c, "createCubeTexture", {integer(8), str("bgra"), korvex::kFalseAtom});
    keep[6] = object(vb);
    keep[7] = object(texture);
    keep[8] = object(cube);
    const Atom null = korvex::kNullObjectAtom;
    struct Case {
      const char* what;
      std::function<void()> call;
      int32_t error;
    };
    const std::vector<Case> cases = {
        {"10 numbers, all registers",
         [&] {
           call(c, "setProgramConstantsFromVector",
                {str("vertex"), integer(0), numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), integer(-1)});
         },
         -1},
        {"3 of 2 registers",
         [&] {
           call(c, "setProgramConstantsFromVector",
                {str("vertex"), integer(0), numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), integer(3)});
         },
         3669},
        {"vertex 248 + 2",
         [&] {
           call(c, "setProgramConstantsFromVector",
                {str("vertex"), integer(248), numbers({0, 0, 0, 0, 0, 0, 0, 0}), integer(2)});
         },
         -1},
        {"vertex 249 + 2",
         [&] {
           call(c, "setProgramConstantsFromVector",
                {str("vertex"), integer(249), numbers({0, 0, 0, 0, 0, 0, 0, 0}), integer(2)});
         },
         2006},
        {"fragment 199 + 1",
         [&] {
           call(c, "setProgramConstantsFromVector", {str("fragment"), integer(199), numbers({0, 0, 0, 0})});
         },
         -1},
        {"fragment 200 + 1",
         [&] {
           call(c, "setProgramConstantsFromVector", {str("fragment"), integer(200), numbers({0, 0, 0, 0})});
         },
         2006},
        {"null data",
         [&] {
           call(c, "setProgramConstantsFromVector", {str("vertex"), integer(0), null});
         },
         2007},
        {"program type",
         [&] {
           call(c, "setProgramConstantsFromMatrix", {str("pixel"), integer(0), matrix});
         },
         2008},
        {"stream 16",
         [&] {
           call(c, "setVertexBufferAt", {integer(16), vb, integer(0), str("float4")});
         },
         2006},
        {"null stream, any format",
         [&] {
           call(c, "setVertexBufferAt", {integer(3), null, integer(0), str("float9")});
         },
         -1},
        {"format of a live stream",
         [&] {
           call(c, "setVertexBufferAt", {integer(3), vb, integer(0), str("float9")});
         },
         2008},
        {"blend factor",
         [&] {
           call(c, "setBlendFactors", {str("one"), null});
         },
         2007},
        {"sampler 16",
         [&] {
           call(c, "setSamplerStateAt", {integer(16), str("clamp"), str("nearest"), str("mipnone")});
         },
         2006},
        {"2D surface 1",
         [&] {
           call(c, "setRenderToTexture", {texture, korvex::kFalseAtom, integer(0), integer(1)});
         },
         3771},
        {"cube surface 6",
         [&] {
           call(c, "setRenderToTexture", {cube, korvex::kFalseAtom, integer(0), integer(6)});
         },
         3772},
        {"output 4",
         [&] {
           call(c, "setRenderToTexture", {texture, korvex::kFalseAtom, integer(0), integer(0), integer(4)});
         },
         3770},
        {"output 1 on baseline",
         [&] {
           call(c, "setRenderToTexture", {texture, korvex::kFalseAtom, integer(0), integer(0), integer(1)});
         },
         3779},
        {"instanced below standardExtended",
         [&] {
           call(c, "drawTrianglesInstanced", {null, integer(1)});
         },
         3787},
        {"instances -1",
         [&] {
           call(c, "drawTrianglesInstanced", {null, integer(-1)});
         },
         2027},
        {"fill mode", [&] { call(c, "setFillMode", {str("dots")}); }, 2008},
    };
    for (const Case& k : cases) EXPECT_EQ(errorOf(k.call), k.error) << k.what;

    // Output 1 on baseline in older content: the older id.
    movie->swfVersion = 29;
    EXPECT_EQ(
        errorOf([&] {
          call(c, "setRenderToTexture", {texture, korvex::kFalseAtom, integer(0), integer(0), integer(1)});
        }),
        3724);

    const coreplayer::Device3DState& s = context(c)->device()->state();
    EXPECT_EQ(s.vertexConstants[1][3], 8.0f) << "two whole registers of ten numbers";
    EXPECT_EQ(s.vertexConstants[2][0], 0.0f);
    // A transposed matrix fills the registers by columns.
    auto* m = static_cast<coreplayer::Matrix3DObject*>(object(matrix));
    for (int32_t i = 0; i < 16; i++) m->matrix.m[i] = float(i);
    call(c, "setProgramConstantsFromMatrix", {str("vertex"), integer(10), matrix, korvex::kTrueAtom});
    EXPECT_EQ(s.vertexConstants[10][1], 4.0f);
    EXPECT_EQ(s.vertexConstants[11][0], 1.0f);
    call(c, "setProgramConstantsFromMatrix", {str("vertex"), integer(10), matrix});
    EXPECT_EQ(s.vertexConstants[10][1], 1.0f);
    // The reference is masked by the read mask unless the device's unmasked-reference switch is set.
    context(c)->device()->setCapability(coreplayer::kCapWholeStencilReference, false);
    call(c, "setStencilReferenceValue", {num(511), num(15)});
    EXPECT_EQ(s.stencilReference, 15);
    context(c)->device()->setCapability(coreplayer::kCapWholeStencilReference, true);
    call(c, "setStencilReferenceValue", {num(511), num(15)});
    EXPECT_EQ(s.stencilReference, 255);
    Atom rect = construct(platformClass(ids::kClass_Rectangle), {num(1.4), num(2.6), num(10.2), num(5)});
    call(c, "setScissorRectangle", {rect});
    EXPECT_EQ(s.scissorX, 1);
    EXPECT_EQ(s.scissorY, 3);
    EXPECT_EQ(s.scissorWidth, 12 - 1) << "11.6 rounds to 12";
    EXPECT_EQ(s.scissorHeight, 8 - 3);
  });
}

TEST_F(Context3DTest, InstancesNeedTheStandardExtendedProfile) {
  player->maxSwfVersion = 44;
  Atom c = live("standardExtended");
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    EXPECT_EQ(text(get(c, "profile")), "standardExtended");
    EXPECT_EQ(errorOf([&] {
                call(c, "createVertexBufferForInstances", {integer(4), integer(4), integer(0)});
              }),
              3784);
    EXPECT_EQ(errorOf([&] {
                call(c, "createVertexBufferForInstances", {integer(-1), integer(4), integer(1)});
              }),
              2004);
    EXPECT_EQ(errorOf([&] {
                call(c, "createVertexBufferForInstances", {integer(4), integer(4), integer(1)});
              }),
              -1);
    Atom texture = call(c, "createTexture", {integer(8), integer(8), str("bgra"), korvex::kTrueAtom});
    keep[6] = object(texture);
    EXPECT_EQ(
        errorOf([&] {
          call(c, "setRenderToTexture", {texture, korvex::kFalseAtom, integer(0), integer(0), integer(1)});
        }),
        -1)
        << "a second output from standard on";
    EXPECT_EQ(errorOf([&] {
                call(c, "drawTrianglesInstanced", {korvex::kNullObjectAtom, integer(2)});
              }),
              2007);
  });
  // The device's disposed check comes after the profile test.
  script([&] {
    call(c, "dispose", {korvex::kFalseAtom});
    EXPECT_EQ(errorOf([&] {
                call(c, "createVertexBufferForInstances", {integer(4), integer(4), integer(1)});
              }),
              3787)
        << "a disposed context holds the null device, below every profile";
  });
}

TEST_F(Context3DTest, CreationChecksSizesFormatsAndProfilesInTheirOrder) {
  player->maxSwfVersion = 30;
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    struct Case {
      const char* what;
      std::function<void()> call;
      int32_t error;
    };
    const auto no = korvex::kFalseAtom;
    const std::vector<Case> cases = {
        {"983039 indices", [&] { call(c, "createIndexBuffer", {integer(983039)}); }, -1},
        {"983040 indices", [&] { call(c, "createIndexBuffer", {integer(983040)}); }, 3670},
        {"0 indices", [&] { call(c, "createIndexBuffer", {integer(0)}); }, 3671},
        {"-1 indices", [&] { call(c, "createIndexBuffer", {integer(-1)}); }, 2004},
        {"usage",
         [&] {
           call(c, "createIndexBuffer", {integer(3), str("always")});
         },
         2008},
        {"65536 vertices",
         [&] {
           call(c, "createVertexBuffer", {integer(65536), integer(4)});
         },
         3670},
        {"65 words",
         [&] {
           call(c, "createVertexBuffer", {integer(4), integer(65)});
         },
         3670},
        {"0 words",
         [&] {
           call(c, "createVertexBuffer", {integer(4), integer(0)});
         },
         3671},
        {"instances on baseline",
         [&] {
           call(c, "createVertexBufferForInstances", {integer(4), integer(4), integer(0)});
         },
         3787},
        {"width 0 before the power of two",
         [&] {
           call(c, "createTexture", {integer(0), integer(300), str("bgra"), no});
         },
         3681},
        {"300 x 256",
         [&] {
           call(c, "createTexture", {integer(300), integer(256), str("bgra"), no});
         },
         3682},
        {"above the limit",
         [&] {
           call(c, "createTexture", {integer(8192), integer(8), str("bgra"), no});
         },
         3683},
        {"9 streaming levels",
         [&] {
           call(c, "createTexture", {integer(256), integer(256), str("bgra"), no, integer(9)});
         },
         3711},
        {"8 streaming levels",
         [&] {
           call(c, "createTexture", {integer(256), integer(256), str("bgra"), no, integer(8)});
         },
         -1},
        {"format above the profile",
         [&] {
           call(c, "createTexture", {integer(8), integer(8), str("rgbaHalfFloat"), no});
         },
         3759},
        {"unknown format",
         [&] {
           call(c, "createTexture", {integer(8), integer(8), str("rgb"), no});
         },
         2008},
        {"cube of 2048",
         [&] {
           call(c, "createCubeTexture", {integer(2048), str("bgra"), no});
         },
         3705},
        {"cube of 1024",
         [&] {
           call(c, "createCubeTexture", {integer(1024), str("bgra"), no});
         },
         -1},
    };
    for (const Case& k : cases) EXPECT_EQ(errorOf(k.call), k.error) << k.what;
    EXPECT_EQ(errorOf([&] {
                call(c, "createTexture", {integer(8192), integer(8), str("bgra"), korvex::kFalseAtom});
              }),
              3683);
    EXPECT_GT(korvex::AvmCore::toNumber(get(c, "totalGPUMemory")), 0.0);

    // The device's count limit of textures (the ones above count too): the 4097th is refused. The array
    // keeps them alive, so that none is collected and gives its charge back.
    Atom held = construct(toplevel->builtinClass(korvex::kArrayClassIndex));
    keep[6] = object(held);
    int32_t error = -1;
    for (int32_t i = 0; i < 4097 && error == -1; i++) {
      error = errorOf([&] {
        call(held, "push",
             {call(c, "createTexture", {integer(1), integer(1), str("bgra"), korvex::kFalseAtom})});
      });
    }
    EXPECT_EQ(error, 3691);
    EXPECT_EQ(context(c)->device()->countInUse(coreplayer::kResourceTexture), 4096u);
  });
}

TEST_F(Context3DTest, UploadsCheckTheirSourcesAndAfterDisposeReturnQuietly) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    Atom p = call(c, "createProgram");
    keep[6] = object(p);
    const auto vertex = stage3d_testing::assembleText(false, 1, "mov op, va0");
    const auto fragment = stage3d_testing::assembleText(true, 1, "mov oc, fc0");
    struct Case {
      const char* what;
      std::function<void()> call;
      int32_t error;
    };
    Atom texture = call(c, "createTexture", {integer(256), integer(256), str("bgra"), korvex::kFalseAtom});
    Atom compressed =
        call(c, "createTexture", {integer(256), integer(256), str("compressed"), korvex::kFalseAtom});
    Atom cube = call(c, "createCubeTexture", {integer(16), str("bgra"), korvex::kFalseAtom});
    Atom vb = call(c, "createVertexBuffer", {integer(4), integer(2)});
    keep[7] = object(texture);
    keep[8] = object(compressed);
    keep[9] = object(cube);
    keep[10] = object(vb);
    Atom small = bitmap(4, 4, 0xFF336699u);
    keep[11] = object(small);
    const std::vector<Case> cases = {
        {"big-endian program",
         [&] {
           call(p, "upload", {bytes(vertex, false), bytes(fragment)});
         },
         3612},
        {"empty program",
         [&] {
           call(p, "upload", {bytes({}), bytes(fragment)});
         },
         3615},
        {"null program",
         [&] {
           call(p, "upload", {korvex::kNullObjectAtom, bytes(fragment)});
         },
         2007},
        {"writing op.xy",
         [&] {
           call(p, "upload",
                {bytes(stage3d_testing::assembleText(false, 1, "mov op.xy, va0")), bytes(fragment)});
         },
         3635},
        {"a valid pair",
         [&] {
           call(p, "upload", {bytes(vertex), bytes(fragment)});
         },
         -1},
        {"mip level 8",
         [&] {
           call(texture, "uploadFromBitmapData", {small, integer(8)});
         },
         -1},
        {"mip level 9",
         [&] {
           switches(c, false, false);
           call(texture, "uploadFromBitmapData", {small, integer(9)});
         },
         -1},
        {"mip level 9 under the strict mip switch",
         [&] {
           switches(c, true, false);
           call(texture, "uploadFromBitmapData", {small, integer(9)});
         },
         3674},
        {"mip level 10",
         [&] {
           call(texture, "uploadFromBitmapData", {small, integer(10)});
         },
         3674},
        {"exact bytes",
         [&] {
           call(texture, "uploadFromByteArray",
                {bytes(std::vector<uint8_t>(64 * 64 * 4)), integer(0), integer(2)});
         },
         -1},
        {"one byte short",
         [&] {
           call(texture, "uploadFromByteArray",
                {bytes(std::vector<uint8_t>(64 * 64 * 4)), integer(1), integer(2)});
         },
         3669},
        {"null source", [&] { call(texture, "uploadFromBitmapData", {korvex::kNullObjectAtom}); }, 2007},
        {"compressed from a bitmap",
         [&] {
           switches(c, false, false);
           call(compressed, "uploadFromBitmapData", {small});
         },
         3675},
        {"compressed from a bitmap under the compressed-upload switch",
         [&] {
           switches(c, false, true);
           call(compressed, "uploadFromBitmapData", {small});
         },
         -1},
        {"cube side 6",
         [&] {
           call(cube, "uploadFromBitmapData", {small, integer(6)});
         },
         3673},
        {"vertices beyond the buffer",
         [&] {
           call(vb, "uploadFromVector", {numbers({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), integer(0), integer(5)});
         },
         3669},
    };
    for (const Case& k : cases) EXPECT_EQ(errorOf(k.call), k.error) << k.what;

    call(vb, "dispose");
    call(texture, "dispose");
    EXPECT_EQ(errorOf([&] { call(vb, "uploadFromVector", {numbers({0, 0}), integer(0), integer(1)}); }), -1);
    EXPECT_EQ(errorOf([&] { call(texture, "uploadFromBitmapData", {small}); }), -1);
    EXPECT_EQ(errorOf([&] { call(vb, "dispose"); }), -1) << "a second dispose does nothing";
  });
}

TEST_F(Context3DTest, RectangleTexturesAreCreatedAndUploadedWithTheirOwnChecks) {
  player->maxSwfVersion = 40;
  Atom c = live("baseline");
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    const auto create = [&](int32_t w, int32_t h, const char* format) {
      return call(c, "createRectangleTexture", {integer(w), integer(h), str(format), korvex::kFalseAtom});
    };
    Atom rectangle = create(12, 8, "bgra");
    keep[6] = object(rectangle);
    // A 10 x 10 bitmap fills 10 x 8 texels and leaves the two right columns zero.
    Atom source = bitmap(10, 10, 0xFF20C040u);
    keep[8] = object(source);
    call(rectangle, "uploadFromBitmapData", {source});
    Atom target = drawn(c, rectangle);
    EXPECT_EQ(pixelOf(target, 2, 32), 0xFF20C040u);
    EXPECT_EQ(pixelOf(target, 50, 32), 0xFF20C040u) << "column 9 of 12";
    EXPECT_EQ(pixelOf(target, 62, 32), 0u) << "column 11";
    // Bytes of the texture's own format: rows of twelve bgra pixels.
    std::vector<uint8_t> pixels(12 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 0xFF, pixels[i + 3] = 0xFF;
    call(rectangle, "uploadFromByteArray", {bytes(pixels), integer(0)});
    target = drawn(c, rectangle);
    EXPECT_EQ(pixelOf(target, 62, 32), 0xFF0000FFu);
    Atom drop = bitmap(4, 4, 0);
    keep[9] = object(drop);
    call(drop, "dispose");
    struct Case {
      const char* what;
      std::function<void()> call;
      int32_t error;
    };
    // The larger of the texture limit of the profile and the back-buffer limits.
    const int32_t limit = std::max({2048, int32_t(korvex::AvmCore::toInt32(get(c, "maxBackBufferWidth"))),
                                    int32_t(korvex::AvmCore::toInt32(get(c, "maxBackBufferHeight")))});
    const std::vector<Case> cases = {
        {"bgrPacked565", [&] { create(3, 5, "bgrPacked565"); }, -1},
        {"compressed", [&] { create(16, 16, "compressed"); }, 3762},
        {"bgraSRGB", [&] { create(16, 16, "bgraSRGB"); }, 3759},
        {"width 0", [&] { create(0, 16, "bgra"); }, 3681},
        {"the side limit", [&] { create(limit, 1, "bgra"); }, -1},
        {"beyond the side limit", [&] { create(limit + 1, 1, "bgra"); }, 3766},
        {"an offset at the array's end",
         [&] {
           call(rectangle, "uploadFromByteArray", {bytes(pixels), integer(int32_t(pixels.size()))});
         },
         3669},
        {"one byte short",
         [&] {
           call(rectangle, "uploadFromByteArray", {bytes(pixels), integer(1)});
         },
         3669},
        {"a disposed bitmap", [&] { call(rectangle, "uploadFromBitmapData", {drop}); }, 2015},
        {"a null bitmap", [&] { call(rectangle, "uploadFromBitmapData", {korvex::kNullObjectAtom}); }, 2007},
    };
    for (const Case& k : cases) EXPECT_EQ(errorOf(k.call), k.error) << k.what;
    EXPECT_EQ(errorOf([&] { call(rectangle, "dispose"); }), -1);
    EXPECT_EQ(errorOf([&] { call(rectangle, "uploadFromBitmapData", {source}); }), -1)
        << "quiet after dispose";
    Atom other = create(4, 4, "bgra");
    keep[10] = object(other);
    call(c, "dispose", {korvex::kFalseAtom});
    EXPECT_EQ(errorOf([&] { call(other, "uploadFromBitmapData", {source}); }), 3694);
    EXPECT_EQ(errorOf([&] { call(other, "uploadFromByteArray", {bytes(pixels), integer(0)}); }), 3694);
  });
}

// On baselineConstrained a rectangle texture is refused, with the error of the content's version.
TEST_F(Context3DTest, RectangleTexturesNeedMoreThanTheConstrainedProfile) {
  player->maxSwfVersion = 40;
  Atom c = live("baselineConstrained");
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    for (auto [version, error] : {std::pair{29u, 3765}, std::pair{30u, 3782}}) {
      movie->swfVersion = version;
      EXPECT_EQ(
          errorOf([&] {
            call(c, "createRectangleTexture", {integer(4), integer(4), str("bgra"), korvex::kFalseAtom});
          }),
          error)
          << version;
    }
    movie->swfVersion = 0;
  });
}

// A 4 x 4 container of one level in the raw compressed format: its DXT1, PVRTC, ETC1 and ETC2 sections are
// random blocks, or empty where `present` (bits 1, 2, 4, 8 in that order) leaves them out.
std::vector<uint8_t> rawBlockContainer(uint32_t present, std::vector<uint8_t> sections[4]) {
  atf_testing::AtfWriter w(3, 2, 2, 1, true, 3);
  const size_t sizes[4] = {8, 32, 8, 8};
  for (int i = 0; i < 4; i++) {
    sections[i] =
        (present >> i & 1) ? atf_testing::randomBytes(sizes[i], uint32_t(7 + i)) : std::vector<uint8_t>{};
    // Colour 0 above colour 1: an opaque four-colour DXT1 block.
    if (i == 0 && !sections[i].empty())
      sections[i][0] = sections[i][1] = 0xFF, sections[i][2] = sections[i][3] = 0;
    // Both colours of every PVRTC block opaque (bit 15 of each colour word).
    if (i == 1 && !sections[i].empty())
      for (size_t b = 0; b < sections[i].size(); b += 8)
        sections[i][b + 5] |= 0x80, sections[i][b + 7] |= 0x80;
    w.plane(sections[i]);
  }
  return w.finish();
}

// A compressed texture takes the first kind of its format's order that the device has and the container
// fills, else the container's pixels; each samples to what the block decoders make of those blocks.
TEST_F(Context3DTest, ACompressedContainerUploadsTheKindTheDeviceTakes) {
  player->maxSwfVersion = 50;
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  const uint32_t formats = uint32_t(context(c)->device()->contextStamp());
  ASSERT_TRUE(formats & 0x08) << "ETC2 on the ES 3 driver";
  ASSERT_TRUE(formats & 0x01) << "DXT1 on the software driver";
  struct Case {
    const char* what;
    uint32_t present;
    uint32_t encoding;
  };
  const Case cases[] = {
      {"every section: ETC2 comes first", 0xF, 8},
      {"DXT and ETC1", 0x5, 1},
      {"PVRTC only: no such blocks here, the pixels", 0x2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<uint8_t> sections[4];
    const std::vector<uint8_t> container = rawBlockContainer(k.present, sections);
    std::vector<uint8_t> want(4 * 4 * 4);
    if (k.encoding == 8) coreplayer::decodeEtc2Blocks(sections[3].data(), want.data(), 4, 4, false);
    if (k.encoding == 1) coreplayer::decodeDxt1Blocks(sections[0].data(), want.data(), 4, 4);
    if (k.encoding == 0) {
      coreplayer::AtfReader reader(50, container.data(), container.size(), true, 0);
      ASSERT_TRUE(reader.decode(coreplayer::kAtfTargetPixels, 1 << 20));
      std::copy_n(reader.levelData(0, 0), want.size(), want.begin());
    }
    script([&] {
      Atom texture =
          call(c, "createTexture", {integer(4), integer(4), str("compressed"), korvex::kFalseAtom});
      keep[6] = object(texture);
      call(texture, "uploadCompressedTextureFromByteArray", {bytes(container), integer(0)});
      auto* device = static_cast<coreplayer::DeviceTexture3DObject*>(object(texture))->texture();
      EXPECT_EQ(device->compressedEncoding(), k.encoding);
      Atom target = drawn(c, texture, 1);
      for (int32_t i = 0; i < 16; i++) {
        const uint32_t got = pixelOf(target, 8 + 16 * (i % 4), 8 + 16 * (i / 4));
        const uint8_t* w = &want[size_t(i) * 4];  // blue, green, red, alpha
        const int channels[4] = {int(got & 0xFF), int(got >> 8 & 0xFF), int(got >> 16 & 0xFF),
                                 int(got >> 24)};
        for (int ch = 0; ch < 4; ch++)
          EXPECT_LE(std::abs(channels[ch] - int(w[ch])), 1) << "texel " << i << " byte " << ch;
      }
    });
  }
}

TEST_F(Context3DTest, CompressedContainerHeadersSizesAndFormatsAreChecked) {
  player->maxSwfVersion = 50;
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  using atf_testing::AtfWriter;
  std::vector<uint8_t> sections[4];
  const std::vector<uint8_t> good = rawBlockContainer(0x5, sections);
  const std::vector<uint8_t> shortForm = AtfWriter(3, 2, 2, 1, false, 0).emptyPlanes(3).finish();
  std::vector<uint8_t> unsigned_ = good, truncated = good;
  unsigned_[0] = 'B';
  truncated.pop_back();
  script([&] {
    Atom texture = call(c, "createTexture", {integer(4), integer(4), str("compressed"), korvex::kFalseAtom});
    Atom large = call(c, "createTexture", {integer(8), integer(8), str("compressed"), korvex::kFalseAtom});
    Atom plain = call(c, "createTexture", {integer(4), integer(4), str("bgra"), korvex::kFalseAtom});
    Atom packed = call(c, "createTexture", {integer(4), integer(4), str("bgrPacked565"), korvex::kFalseAtom});
    keep[12] = object(packed);
    Atom cube = call(c, "createCubeTexture", {integer(512), str("compressed"), korvex::kFalseAtom});
    Atom smallCube = call(c, "createCubeTexture", {integer(4), str("compressed"), korvex::kFalseAtom});
    keep[6] = object(texture), keep[8] = object(large), keep[9] = object(plain), keep[10] = object(cube);
    keep[11] = object(smallCube);
    const auto upload = [&](Atom t, const std::vector<uint8_t>& data, int32_t offset = 0) {
      call(t, "uploadCompressedTextureFromByteArray", {bytes(data), integer(offset)});
    };
    // The good container's upload in an application of another version, its error raised again.
    const auto inApplication = [&](int32_t version) {
      player->maxSwfVersion = version;
      const int32_t id = errorOf([&] { upload(texture, good); });
      player->maxSwfVersion = 50;
      if (id != -1) toplevel->throwArgumentError(id);
    };
    struct Case {
      const char* what;
      std::function<void()> call;
      int32_t error;
    };
    const std::vector<Case> cases = {
        {"a good container", [&] { upload(texture, good); }, -1},
        {"the short header form", [&] { upload(texture, shortForm); }, -1},
        {"from an offset",
         [&] {
           upload(
               texture,
               [&] {
                 auto b = good;
                 b.insert(b.begin(), 3, 0);
                 return b;
               }(),
               3);
         },
         -1},
        {"null data",
         [&] {
           call(texture, "uploadCompressedTextureFromByteArray", {korvex::kNullObjectAtom, integer(0)});
         },
         2007},
        {"asynchronously: the header is still checked at once",
         [&] {
           call(texture, "uploadCompressedTextureFromByteArray",
                {bytes(truncated), integer(0), korvex::kTrueAtom});
         },
         3669},
        {"five bytes",
         [&] {
           upload(texture, {'A', 'T', 'F', 0, 0});
         },
         3669},
        {"an offset at the end", [&] { upload(texture, good, int32_t(good.size())); }, 3669},
        {"no signature", [&] { upload(texture, unsigned_); }, 3677},
        {"a length beyond the array", [&] { upload(texture, truncated); }, 3669},
        {"the extended header in an application of version 29", [&] { inApplication(29); }, 3677},
        {"container version 3 in an application of version 45", [&] { inApplication(45); }, 3677},
        {"a 4 x 4 container on an 8 x 8 texture", [&] { upload(large, good); }, 3679},
        {"256 x 256 faces on a 512 cube", [&] { upload(cube, AtfWriter(0x83, 8, 8, 1).finish()); }, 3679},
        {"256 x 128 faces", [&] { upload(cube, AtfWriter(0x83, 8, 7, 1).finish()); }, 3678},
        {"a 2D container on a cube", [&] { upload(smallCube, good); }, 3675},
        {"a cube container on a 2D texture",
         [&] { upload(texture, AtfWriter(0x83, 2, 2, 1).emptyPlanes(24).finish()); }, 3675},
        {"a block container into bgra under the compressed-upload switch",
         [&] {
           switches(c, false, true);
           upload(plain, good);
         },
         3675},
        {"a 565 container of two levels, rows of two bytes a pixel",
         [&] {
           switches(c, false, false);
           upload(packed, AtfWriter(9, 2, 2, 2, true, 3)
                              .plane(std::vector<uint8_t>(32, 0x5A))
                              .plane(std::vector<uint8_t>(8, 0xA5))
                              .finish());
         },
         -1},
    };
    for (const Case& k : cases) EXPECT_EQ(errorOf(k.call), k.error) << k.what;
    call(texture, "dispose");
    EXPECT_EQ(errorOf([&] { upload(texture, unsigned_); }), -1) << "a disposed texture returns quietly";
  });
}

// ---- asynchronous uploads

// The texture (kept in keep[14]) with "textureReady" ("ready") and "error" ("failed") listeners; the ids of
// the error events go to `errorIds`.
class AsyncUploads : public Context3DTest {
 protected:
  Atom listened(Atom texture) {
    keep[14] = object(texture);
    listen(texture, "textureReady", "ready", 15);
    listen(texture, "error", "failed", 16);
    actions["failed"] = [this](coreplayer::EventObject* e) {
      errorIds.push_back(korvex::AvmCore::toInt32(get(e->toAtom(), "errorID")));
    };
    return texture;
  }
  // What the run loop of a run on the virtual clock does before the next frame: it waits while a worker
  // holds virtual time.
  void nextFrame() {
    while (host::VirtualClock::timeHeld()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tick();
  }
  Atom texture(Atom c, const char* kind, const char* format = "bgra") {
    if (std::string(kind) == "rectangle")
      return call(c, "createRectangleTexture", {integer(4), integer(4), str(format), korvex::kFalseAtom});
    return call(c, "createTexture", {integer(4), integer(4), str(format), korvex::kFalseAtom});
  }
  std::vector<uint8_t> bgra(uint32_t argb, size_t pixels = 16) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pixels; i++)
      for (int shift : {0, 8, 16, 24}) out.push_back(uint8_t(argb >> shift));
    return out;
  }
  // A live context whose creation event is off the log.
  Atom quietLive() {
    Atom c = live();
    log.clear();
    return c;
  }
  std::vector<int32_t> errorIds;
};

TEST_F(AsyncUploads, TheNativesCheckTheirArgumentsBeforeAnyWorkerStarts) {
  Atom c = quietLive();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  switches(c, false, false);
  script([&] {
    Atom plain = texture(c, "texture");
    Atom compressed = texture(c, "texture", "compressed");
    Atom rectangle = texture(c, "rectangle");
    keep[9] = object(plain), keep[10] = object(compressed), keep[11] = object(rectangle);
    Atom image = bitmap(4, 4, 0xFF00FF00);
    keep[12] = object(image);
    const Atom null = korvex::kNullObjectAtom;
    struct Case {
      const char* what;
      std::function<void()> call;
      int32_t error;
    };
    const Case cases[] = {
        {"mip level 1 before the null test",
         [&] {
           call(plain, "uploadFromBitmapDataAsync", {null, integer(1)});
         },
         3791},
        {"a null source", [&] { call(plain, "uploadFromBitmapDataAsync", {null}); }, 2007},
        {"a null array",
         [&] {
           call(plain, "uploadFromByteArrayAsync", {null, integer(0)});
         },
         2007},
        {"a compressed format without the switch",
         [&] { call(compressed, "uploadFromBitmapDataAsync", {image}); }, 3675},
        {"one byte short",
         [&] {
           call(plain, "uploadFromByteArrayAsync", {bytes(bgra(0, 15)), integer(0)});
         },
         3669},
        {"an offset past the bytes",
         [&] {
           call(plain, "uploadFromByteArrayAsync", {bytes(bgra(0, 16)), integer(4)});
         },
         3669},
        {"a rectangle's offset at the array's length",
         [&] {
           call(rectangle, "uploadFromByteArrayAsync", {bytes(bgra(0, 16)), integer(64)});
         },
         3669},
        {"a null rectangle source", [&] { call(rectangle, "uploadFromBitmapDataAsync", {null}); }, 2007},
    };
    for (const Case& k : cases) EXPECT_EQ(errorOf(k.call), k.error) << k.what;
  });
  nextFrame();
  EXPECT_TRUE(log.empty()) << "no worker started";
}

// Each kind of upload reports on the next frame, once, and the texture then samples the new pixels. A bitmap
// or bytes go to GL on the worker (in its own upload context), never on the main thread; a container,
// decoded on the worker, has its levels uploaded by the main thread's poll.
TEST_F(AsyncUploads, AnUploadIsReadyOnTheNextFrameAndSamplesItsPixels) {
  player->maxSwfVersion = 50;
  Atom c = quietLive();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  std::vector<uint8_t> sections[4];
  const std::vector<uint8_t> container = rawBlockContainer(0x1, sections);
  const std::thread::id mainThread = std::this_thread::get_id();
  // The calls that carry pixels (storage made without any is the main thread's, before the worker starts;
  // a block texture's storage is made of zero blocks).
  const auto uploads = [](const host::gfx::GLCallRecorder& recorder) {
    std::vector<host::gfx::GLCall> out;
    for (const host::gfx::GLCall& call : recorder.calls())
      if ((call.name == "glTexImage2D" || call.name == "glTexSubImage2D" ||
           call.name == "glCompressedTexImage2D") &&
          call.pointerArg(call.args.size() - 1))
        out.push_back(call);
    return out;
  };
  struct Case {
    const char* what;
    const char* kind;
    const char* format;
    int how;  // 0 a bitmap, 1 bytes, 2 a compressed container
  };
  const Case cases[] = {
      {"texture from a bitmap", "texture", "bgra", 0},
      {"texture from bytes", "texture", "bgra", 1},
      {"rectangle from a bitmap", "rectangle", "bgra", 0},
      {"rectangle from bytes", "rectangle", "bgra", 1},
      {"a compressed container", "texture", "compressed", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    log.clear();
    errorIds.clear();
    Atom t = korvex::kNullObjectAtom;
    std::vector<host::gfx::GLCall> inCall, inPoll;
    {
      host::gfx::GLCallRecorder recorder;
      script([&] {
        t = listened(texture(c, k.kind, k.format));
        if (k.how == 0) call(t, "uploadFromBitmapDataAsync", {bitmap(4, 4, 0xFF00FF00)});
        if (k.how == 1) call(t, "uploadFromByteArrayAsync", {bytes(bgra(0xFF0000FF)), integer(0)});
        if (k.how == 2)
          call(t, "uploadCompressedTextureFromByteArray", {bytes(container), integer(0), korvex::kTrueAtom});
      });
      EXPECT_TRUE(log.empty()) << "nothing in the frame of the call";
      // The worker's calls, made before virtual time moves on.
      while (host::VirtualClock::timeHeld()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      inCall = uploads(recorder);
      recorder.clear();
      nextFrame();
      inPoll = uploads(recorder);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"ready"});
    EXPECT_TRUE(errorIds.empty());
    if (k.how == 2) {
      ASSERT_FALSE(inPoll.empty()) << "the levels";
      for (const host::gfx::GLCall& call : inPoll) EXPECT_EQ(call.thread, mainThread) << call.name;
    } else {
      ASSERT_FALSE(inCall.empty());
      for (const host::gfx::GLCall& call : inCall) EXPECT_NE(call.thread, mainThread) << call.name;
      EXPECT_TRUE(inPoll.empty()) << "the poll only reports";
    }
    nextFrame();
    EXPECT_EQ(names(), std::vector<std::string>{"ready"}) << "one event";
    script([&] {
      Atom target = drawn(c, t, k.how == 2 ? 1 : 0);
      if (k.how == 0) EXPECT_EQ(pixelOf(target, 32, 32), 0xFF00FF00u);
      if (k.how == 1) EXPECT_EQ(pixelOf(target, 32, 32), 0xFF0000FFu);
      if (k.how == 2) {
        std::vector<uint8_t> want(4 * 4 * 4);
        coreplayer::decodeDxt1Blocks(sections[0].data(), want.data(), 4, 4);
        EXPECT_EQ(pixelOf(target, 8, 8) & 0xFF, want[0]) << "the DXT blocks, uploaded on the main thread";
        EXPECT_EQ(static_cast<coreplayer::DeviceTexture3DObject*>(object(t))->texture()->compressedEncoding(),
                  1u);
      }
    });
  }
}

// A second upload in the same frame waits for the first: the texture ends with the second's pixels and
// reports once.
TEST_F(AsyncUploads, ASecondUploadWaitsForTheFirst) {
  Atom c = quietLive();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  Atom t = korvex::kNullObjectAtom;
  script([&] {
    t = listened(texture(c, "texture"));
    call(t, "uploadFromBitmapDataAsync", {bitmap(4, 4, 0xFF00FF00)});
    call(t, "uploadFromByteArrayAsync", {bytes(bgra(0xFFFF0000)), integer(0)});
  });
  nextFrame();
  EXPECT_EQ(names(), std::vector<std::string>{"ready"});
  script([&] { EXPECT_EQ(pixelOf(drawn(c, t), 32, 32), 0xFFFF0000u); });
}

TEST_F(AsyncUploads, FailuresEndInTheErrorEventOfTheirId) {
  player->maxSwfVersion = 50;
  Atom c = quietLive();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  std::vector<uint8_t> sections[4];
  const std::vector<uint8_t> container = rawBlockContainer(0x5, sections);
  struct Case {
    const char* what;
    std::function<void(Atom)> start;
    int32_t error;
  };
  const Case cases[] = {
      {"a disposed bitmap",
       [&](Atom t) {
         Atom image = bitmap(4, 4, 0xFF00FF00);
         call(image, "dispose");
         call(t, "uploadFromBitmapDataAsync", {image});
       },
       2015},
      {"no upload context on the worker",
       [&](Atom t) {
         host::gfx::RefuseRenderingAPI refuse2(host::gfx::kEAGLRenderingAPIOpenGLES2);
         host::gfx::RefuseRenderingAPI refuse3(host::gfx::kEAGLRenderingAPIOpenGLES3);
         call(t, "uploadFromBitmapDataAsync", {bitmap(4, 4, 0xFF00FF00)});
         // The worker must have tried while the refusal lasts.
         while (host::VirtualClock::timeHeld()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
       },
       3790},
      {"dispose while the upload is pending",
       [&](Atom t) {
         call(t, "uploadFromByteArrayAsync", {bytes(bgra(0xFF0000FF)), integer(0)});
         call(t, "dispose");
       },
       3677},
      {"a container of another size",
       [&](Atom) {
         Atom large =
             call(c, "createTexture", {integer(8), integer(8), str("compressed"), korvex::kFalseAtom});
         listened(large);
         call(large, "uploadCompressedTextureFromByteArray",
              {bytes(container), integer(0), korvex::kTrueAtom});
       },
       3679},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    log.clear();
    errorIds.clear();
    script([&] { k.start(listened(texture(c, "texture"))); });
    nextFrame();
    EXPECT_EQ(names(), std::vector<std::string>{"failed"});
    EXPECT_EQ(errorIds, std::vector<int32_t>{k.error});
  }
}

// Disposing the context stops and joins every worker before its device goes; no event follows.
TEST_F(AsyncUploads, TheContextsDisposeJoinsItsWorkers) {
  Atom c = quietLive();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    Atom t = listened(texture(c, "texture"));
    Atom r = texture(c, "rectangle");
    keep[17] = object(r);
    call(t, "uploadFromBitmapDataAsync", {bitmap(4, 4, 0xFF00FF00)});
    call(r, "uploadFromByteArrayAsync", {bytes(bgra(0xFF0000FF)), integer(0)});
    call(c, "dispose", {korvex::kFalseAtom});
    EXPECT_FALSE(host::VirtualClock::timeHeld()) << "both workers ended";
    EXPECT_EQ(errorOf([&] { call(t, "uploadFromBitmapDataAsync", {bitmap(4, 4, 0)}); }), 3694);
  });
  nextFrame();
  EXPECT_TRUE(log.empty());
}

// ---- video textures

TEST_F(Context3DTest, VideoTexturesAreLimitedToFourAndEndWithTheirContext) {
  player->maxSwfVersion = 50;
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    for (int i = 0; i < 4; i++) keep[8 + i] = object(call(c, "createVideoTexture"));
    EXPECT_EQ(errorOf([&] { call(c, "createVideoTexture"); }), 3691);
    EXPECT_EQ(errorOf([&] { construct(platformClass(ids::kClass_VideoTexture)); }), 2012)
        << "made natively only";
    Atom video = static_cast<korvex::ScriptObject*>(keep[8])->toAtom();
    EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoWidth")), 0);
    auto* resource = static_cast<coreplayer::VideoTexture3DResource*>(
        static_cast<coreplayer::TextureVideo3DObject*>(object(video))->texture());
    resource->setVideoTextureSize(16, 8);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoWidth")), 16);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoHeight")), 8);
    // A null source stops sampling.
    call(video, "attachNetStream", {korvex::kNullObjectAtom});
    EXPECT_FALSE(resource->samplingEnabled);
    call(c, "dispose", {korvex::kFalseAtom});
    EXPECT_EQ(errorOf([&] { call(video, "attachNetStream", {korvex::kNullObjectAtom}); }), 3694);
    EXPECT_EQ(errorOf([&] { call(video, "attachCamera", {korvex::kNullObjectAtom}); }), 3694);
    EXPECT_EQ(errorOf([&] { call(c, "createVideoTexture"); }), 3694);
  });
}

// A camera needs the platform's camera permission; without it nothing is attached.
TEST_F(Context3DTest, AttachingACameraNeedsTheCameraPermission) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  script([&] {
    Atom video = call(c, "createVideoTexture");
    keep[8] = object(video);
    Atom camera =
        korvex::createInstanceOf<coreplayer::EventDispatcherObject>(platformClass(ids::kClass_Camera))
            ->toAtom();
    keep[9] = object(camera);
    auto* native = static_cast<coreplayer::TextureVideo3DObject*>(object(video));
    EXPECT_EQ(errorOf([&] { call(video, "attachCamera", {camera}); }), 3800);
    EXPECT_EQ(get(thrown, "constructor"), platformClass(ids::kClass_PermissionError)->toAtom());
    EXPECT_EQ(native->attachedSource(), nullptr);
    player->deviceAccess[0] = true;
    call(video, "attachCamera", {camera});
    EXPECT_EQ(native->attachedSource(), object(camera)) << "kept, though no capture source feeds it";
    call(video, "attachCamera", {korvex::kNullObjectAtom});
    EXPECT_EQ(native->attachedSource(), nullptr);
    player->deviceAccess[0] = false;
  });
}

// ---- a stream's pictures in a video texture

// The frame source of a GPU renderer as far as a video texture sees it: the frame written into its sink
// becomes a GL texture of the frame's size (nearest, clamped).
class PictureFrameSource final : public coreplayer::GpuVideoFrameSource, public coreplayer::VideoFrameSink {
 public:
  coreplayer::VideoFrameSink* frameSink() override { return this; }
  void setFrameSize(int32_t w, int32_t h) override { width_ = w, height_ = h; }
  bool writeFrame(const uint8_t* bgra, int32_t stride) override {
    if (width_ <= 0 || height_ <= 0 || stride < width_ * 4) return false;
    rgba_.clear();
    for (int32_t y = 0; y < height_; y++)
      for (int32_t x = 0; x < width_; x++) {
        const uint8_t* p = bgra + size_t(y) * size_t(stride) + size_t(x) * 4;
        rgba_.insert(rgba_.end(), {p[2], p[1], p[0], p[3]});
      }
    written = true;
    return true;
  }
  bool hasCurrentFrame() const override { return !rgba_.empty(); }
  host::gfx::GLuint currentFrameName(int32_t unit) override {
    using namespace host::gfx;
    if (rgba_.empty()) return 0;
    const GLFunctions& g = gl();
    g.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    if (!name_) g.glGenTextures(1, &name_);
    g.glBindTexture(GL_TEXTURE_2D, name_);
    if (written) {
      g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
      written = false;
    }
    return name_;
  }
  host::gfx::GLenum currentFrameTarget() const override {
    return rgba_.empty() ? 0 : host::gfx::GL_TEXTURE_2D;
  }
  int32_t latchCurrentFrame(const float*, int32_t colorSpace, float, bool* changed) override {
    if (rgba_.empty()) return 0;
    colorSpaces.push_back(colorSpace);
    *changed = true;
    return 1;
  }

  bool written = false;
  std::vector<int32_t> colorSpaces;

 private:
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> rgba_;
  host::gfx::GLuint name_ = 0;
};

// The player's camera (the host's test-pattern camera, granted) shows its pictures in a VideoTexture as it
// shows them in a Video: the first picture brings "renderState" (software, RGB) and then "textureReady", one
// for each new picture, and the texture samples the camera's picture. A stream replaces the camera; a
// disposed texture lets the camera go, which then stops capturing.
TEST_F(Context3DTest, ACamerasPicturesReachTheVideoTextureThatSamplesThem) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  PictureFrameSource* source = nullptr;
  platforms.back()->videoSources = [&source] {
    auto made = std::make_unique<PictureFrameSource>();
    source = made.get();
    return made;
  };
  host::ScopedVirtualClock clock(0);
  auto device = std::make_shared<host::TestPatternDevice>();
  host::CaptureDevices::install(device);
  host::setCameraPermission(host::CameraPermission::kGranted);
  player->deviceAccess[0] = true;
  coreplayer::PlatformCameraManager* platform = coreplayer::getPlatformCameraManager(player->globals->host());
  platform->rescan();
  // The player lets its camera go before the camera goes.
  struct Restore {
    std::function<void()> undo;
    ~Restore() { undo(); }
  } restore{[&] {
    run([&] { player->cameras->reset(); });
    host::CaptureDevices::clear();
    host::setCameraPermission(host::CameraPermission::kDenied);
    platform->rescan();
    player->deviceAccess[0] = false;
  }};
  const auto frame = [&] {
    host::VirtualClock::advanceBy(100 * host::kNanosPerMilli);
    if (device->running()) device->deliverFrame();
    tick();
  };

  log.clear();
  Atom video = korvex::kNullObjectAtom, camera = korvex::kNullObjectAtom;
  std::vector<std::string> states;
  script([&] {
    // The movie's code runs it: the camera is handed out in the movie's security context.
    auto* running = coreplayer::PlayerCodeContext::create(player->gc, nullptr, movie, nullptr);
    keep[13] = running;
    korvex::MethodFrame code(core, static_cast<korvex::CodeContext*>(running));
    camera = call(platformClass(ids::kClass_Camera)->toAtom(), "getCamera");
    ASSERT_NE(camera, korvex::kNullObjectAtom);
    keep[8] = object(camera);
    video = listenedVideoTexture(c, states);
    call(video, "attachCamera", {camera});
    call(video, "attachCamera", {camera});
  });
  auto* texture = static_cast<coreplayer::TextureVideo3DObject*>(object(video));
  auto* cameras = dynamic_cast<coreplayer::CameraInstanceManager*>(player->cameras.get());
  ASSERT_NE(cameras, nullptr);
  ASSERT_EQ(cameras->instances().size(), 1u);
  coreplayer::PlayerCamera* instance = cameras->instances()[0];
  EXPECT_EQ(texture->feedingCamera(), instance);
  int attached = 0;
  for (auto* e = instance->videos().head(); e; e = e->next) attached++;
  EXPECT_EQ(attached, 1) << "the same camera twice attaches it once";

  // The camera steps after the texture in a tick: the texture takes each picture at the next one.
  std::vector<std::string> seen;
  for (int i = 0; i < 6; i++) {
    frame();
    for (const std::string& name : names()) seen.push_back(name);
    log.clear();
  }
  tick();
  for (const std::string& name : names()) seen.push_back(name);
  log.clear();
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0], "state");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "state"), 1) << "once, with the first picture";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "ready"), int64_t(seen.size()) - 1);
  EXPECT_EQ(states, std::vector<std::string>{"software RGB"});
  ASSERT_NE(source, nullptr);
  tick();
  EXPECT_TRUE(names().empty()) << "no new picture, no textureReady";
  script([&] {
    EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoWidth")), 160);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoHeight")), 120);
    // The texture samples the picture the camera shows: pixel x of the 64 x 64 back buffer is texel
    // (x + 0.5) * 160 / 64.
    coreplayer::NodeVideoPicture picture;
    ASSERT_TRUE(instance->displayDecoder()->currentPicture(&picture));
    Atom target = drawn(c, video);
    for (int32_t y = 0; y < 64; y += 9)
      for (int32_t x = 0; x < 64; x += 7) {
        const int32_t u = (2 * x + 1) * 160 / 128, v = (2 * y + 1) * 120 / 128;
        const uint32_t want = static_cast<const uint32_t*>(picture.pixels)[size_t(v) * 160 + size_t(u)];
        ASSERT_EQ(pixelOf(target, x, y), want | 0xFF000000u) << "at " << x << ", " << y;
      }
  });

  // A stream replaces the camera, and the camera replaces the stream again; disposed, the texture lets the
  // camera go.
  script([&] {
    korvex::MethodFrame code(core, static_cast<korvex::CodeContext*>(keep[13]));
    Atom nc = construct(platformClass(ids::kClass_NetConnection));
    keep[14] = object(nc);
    call(nc, "connect", {korvex::kNullObjectAtom});
    Atom ns = construct(platformClass(ids::kClass_NetStream), {nc});
    keep[15] = object(ns);
    call(video, "attachNetStream", {ns});
    EXPECT_EQ(texture->feedingCamera(), nullptr);
    EXPECT_TRUE(instance->videos().empty());
    call(video, "attachCamera", {camera});
    EXPECT_EQ(texture->feedingStream(), nullptr);
    EXPECT_EQ(texture->feedingCamera(), instance);
    call(video, "dispose");
    EXPECT_EQ(texture->feedingCamera(), nullptr);
    EXPECT_TRUE(instance->videos().empty());
  });
  frame();
  EXPECT_FALSE(device->running()) << "nothing uses the camera any more";
}

// A NetStream's stream core shows its decoded pictures in a VideoTexture attached to it, as it shows them in
// a Video: the first picture brings "renderState" (software, RGB) and then "textureReady", one for each new
// picture; the texture samples the picture the stream shows; videoWidth is the stream's; detached, the
// texture stops sampling and hears of no further picture.
TEST_F(Context3DTest, AStreamsPicturesReachTheVideoTextureThatSamplesThem) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  PictureFrameSource* source = nullptr;
  platforms.back()->videoSources = [&source] {
    auto made = std::make_unique<PictureFrameSource>();
    source = made.get();
    return made;
  };
  log.clear();
  Atom video = korvex::kNullObjectAtom, ns = korvex::kNullObjectAtom;
  std::vector<std::string> states;
  script([&] {
    // The movie's code runs it: the stream takes the movie's security context.
    auto* running = coreplayer::PlayerCodeContext::create(player->gc, nullptr, movie, nullptr);
    keep[13] = running;
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(running));
    Atom nc = construct(platformClass(ids::kClass_NetConnection));
    keep[8] = object(nc);
    call(nc, "connect", {korvex::kNullObjectAtom});
    ns = construct(platformClass(ids::kClass_NetStream), {nc});
    keep[9] = object(ns);
    video = listenedVideoTexture(c, states);
    call(video, "attachNetStream", {ns});
    call(video, "attachNetStream", {ns});
  });
  auto* stream = static_cast<coreplayer::NetStreamObject*>(object(ns))->streamCore();
  ASSERT_NE(stream, nullptr);
  auto* texture = static_cast<coreplayer::TextureVideo3DObject*>(object(video));
  EXPECT_EQ(texture->feedingStream(), stream);
  EXPECT_EQ(stream->displays.size(), 1u) << "the same stream twice attaches it once";
  tick();
  EXPECT_TRUE(log.empty()) << "no picture yet";
  // Three pictures of 176 x 144, each of its own pattern, as the stream's decoder hands them over.
  for (uint32_t n = 1; n <= 3; n++) {
    SCOPED_TRACE(n);
    coreplayer::BitmapBits bits;
    ASSERT_TRUE(bits.allocBits(coreplayer::bm32Bit, 176, 144, nullptr, false, false));
    for (int32_t y = 0; y < 144; y++)
      for (int32_t x = 0; x < 176; x++)
        *reinterpret_cast<uint32_t*>(bits.pixels() + size_t(y) * bits.rowBytes() + size_t(x) * 4) =
            0xFF000000u | uint32_t(x * n) << 16 | uint32_t(y * 3 + n) << 8 | uint32_t((x ^ y) * n & 0xFF);
    VexilVideo::DecodedFrame frame;
    frame.image = &bits;
    frame.width = 176;
    frame.height = 144;
    ASSERT_TRUE(stream->presentFrame(frame));
    stream->decodedFrames++;
    if (n == 1) stream->postDimensionChange(176, 144);
    log.clear();
    tick();
    const std::vector<std::string> first{"state", "ready"}, later{"ready"};
    EXPECT_EQ(names(), n == 1 ? first : later) << "the render state before the first picture's textureReady";
    log.clear();
    tick();
    EXPECT_TRUE(log.empty()) << "one textureReady a picture";
    const coreplayer::BitmapBits* picture = stream->displayedPicture();
    ASSERT_NE(picture, nullptr);
    script([&] {
      EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoWidth")), 176);
      EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoHeight")), 144);
      // Sampled nearest over the 64 x 64 back buffer: pixel x shows texel (x + 0.5) * 176 / 64.
      Atom target = drawn(c, video);
      for (int32_t y = 0; y < 64; y += 9)
        for (int32_t x = 0; x < 64; x += 7) {
          const int32_t u = (2 * x + 1) * 176 / 128, v = (2 * y + 1) * 144 / 128;
          const uint32_t want = *reinterpret_cast<const uint32_t*>(
              picture->pixels() + size_t(v) * picture->rowBytes() + size_t(u) * 4);
          ASSERT_EQ(pixelOf(target, x, y), want) << "at " << x << ", " << y;
        }
    });
  }
  EXPECT_EQ(states, std::vector<std::string>{"software RGB"}) << "once, with the first picture";
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->colorSpaces.front(), 6);
  script([&] {
    call(video, "attachNetStream", {korvex::kNullObjectAtom});
    EXPECT_EQ(texture->feedingStream(), nullptr);
    EXPECT_EQ(stream->shownDisplay(), nullptr);
    auto* resource = static_cast<coreplayer::VideoTexture3DResource*>(texture->texture());
    EXPECT_FALSE(resource->samplingEnabled);
    EXPECT_EQ(korvex::AvmCore::toInt32(get(video, "videoWidth")), 176) << "the size last handed over";
  });
  log.clear();
  stream->decodedFrames++;
  tick();
  EXPECT_TRUE(log.empty()) << "nothing from a detached stream";
  // Attached again, then replaced by a camera, or disposed: the stream lets the texture's node go.
  script([&] {
    call(video, "attachNetStream", {ns});
    EXPECT_NE(stream->shownDisplay(), nullptr);
    call(video, "attachCamera", {korvex::kNullObjectAtom});
    EXPECT_EQ(texture->feedingStream(), nullptr);
    EXPECT_EQ(stream->shownDisplay(), nullptr);
    call(video, "attachNetStream", {ns});
    EXPECT_EQ(texture->feedingStream(), stream);
    call(video, "dispose");
    EXPECT_EQ(texture->feedingStream(), nullptr);
    EXPECT_EQ(stream->shownDisplay(), nullptr);
  });
}

// A platform playback into the texture reports through the script texture's host: statuses on the feeding
// stream (entering the player itself, as the platform's callbacks do), the stream's video size, and the
// render state ("accelerated", RGB) and each new picture as events at the context's next step. Without a
// feeding stream nothing is reported.
TEST_F(Context3DTest, APlatformPlaybacksReportsReachTheTexturesStreamAndListeners) {
  Atom c = live();
  ASSERT_NE(c, korvex::kNullObjectAtom);
  Atom video = korvex::kNullObjectAtom, ns = korvex::kNullObjectAtom;
  std::vector<std::string> seen;
  script([&] {
    auto* running = coreplayer::PlayerCodeContext::create(player->gc, nullptr, movie, nullptr);
    keep[13] = running;
    korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(running));
    Atom nc = construct(platformClass(ids::kClass_NetConnection));
    keep[8] = object(nc);
    call(nc, "connect", {korvex::kNullObjectAtom});
    ns = construct(platformClass(ids::kClass_NetStream), {nc});
    keep[9] = object(ns);
    video = call(c, "createVideoTexture");
    keep[10] = object(video);
    listen(ns, "netStatus", "status", 11);
    listen(video, "renderState", "state", 12);
    listen(video, "textureReady", "ready", 14);
    actions["status"] = [&](coreplayer::EventObject* e) {
      seen.push_back(text(get(get(e->toAtom(), "info"), "code")));
    };
    actions["state"] = [&](coreplayer::EventObject* e) {
      seen.push_back(text(get(e->toAtom(), "status")) + " " + text(get(e->toAtom(), "colorSpace")));
    };
    call(video, "attachNetStream", {ns});
  });
  auto* texture = static_cast<coreplayer::TextureVideo3DObject*>(object(video));
  std::unique_ptr<VexilVideo::VideoTextureHost> host = VexilVideo::videoTextureHostFor(texture);
  ASSERT_NE(host, nullptr);
  log.clear();
  host->sendNetStreamStatus("NetStream.Play.Start", "status");
  EXPECT_EQ(seen, std::vector<std::string>{"NetStream.Play.Start"});
  host->platformVideoSize(64, 48);
  EXPECT_EQ(texture->feedingStream()->videoWidth, 64u);
  EXPECT_EQ(texture->feedingStream()->videoHeight, 48u);
  host->renderStateNotice();
  host->textureReadyNotice();
  log.clear();
  tick();
  EXPECT_EQ(names(), (std::vector<std::string>{"state", "ready"}));
  EXPECT_EQ(seen.back(), "accelerated RGB");
  log.clear();
  tick();
  EXPECT_TRUE(log.empty()) << "one textureReady a picture";
  host->textureReadyNotice();
  tick();
  EXPECT_EQ(names(), std::vector<std::string>{"ready"});
  // Detached: the host reports nothing.
  script([&] { call(video, "attachNetStream", {korvex::kNullObjectAtom}); });
  seen.clear();
  log.clear();
  host->sendNetStreamStatus("NetStream.Play.Stop", "status");
  host->renderStateNotice();
  tick();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(log.empty());
}

// ---- the switches of the back buffer and the layer

// A live context (keep[5]) asked for by content of `version`, whose switches it takes.
class ContentSwitches : public Context3DTest {
 protected:
  Atom liveFor(uint32_t version, const char* profile) {
    run([&] {
      movie->swfVersion = version;
      auto* running = coreplayer::PlayerCodeContext::create(player->gc, nullptr, movie, nullptr);
      keep[12] = running;
      movie->swfVersion = 0;
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(running));
      call(stage3D(), "requestContext3D", {str("auto"), str(profile)});
    });
    tick();
    Atom c = korvex::kNullObjectAtom;
    run([&] {
      c = get(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "context3D");
      keep[5] = korvex::isObject(c) ? object(c) : nullptr;
    });
    return c;
  }
  int32_t configure(Atom c, bool depthAndStencil) {
    int32_t error = -1;
    run([&] {
      error = errorOf([&] {
        call(
            c, "configureBackBuffer",
            {integer(64), integer(64), integer(0), depthAndStencil ? korvex::kTrueAtom : korvex::kFalseAtom});
      });
    });
    return error;
  }
};

// Under the descriptor-depth switch (content of version 30 on) configureBackBuffer's flag must be the one
// the application descriptor names in render mode "direct".
TEST_F(ContentSwitches, TheDescriptorsDepthAndStencilMustMatchTheBackBuffers) {
  struct Case {
    uint32_t version;
    const char* named;  // the descriptor's depthAndStencil; null: none
    bool enable;
    int32_t error;
  };
  const Case cases[] = {
      {30, "true", false, 3709}, {30, "true", true, -1},  {30, "false", true, 3709},
      {30, nullptr, false, -1},  {29, "true", false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.version) + " " + (k.named ? k.named : "none") + " " +
                 (k.enable ? "true" : "false"));
    player->descriptor.elements.clear();
    player->descriptor.elements["renderMode"] = "direct";
    if (k.named) player->descriptor.elements["depthAndStencil"] = k.named;
    player->renderModeKnown = false;
    player->descriptorDepthAndStencil.reset();
    Atom c = liveFor(k.version, "baseline");
    ASSERT_NE(c, korvex::kNullObjectAtom);
    EXPECT_EQ(configure(c, k.enable), k.error);
    run([&] { call(c, "dispose", {korvex::kFalseAtom}); });
  }
}

// Under the constrained-bounds switch a baselineConstrained layer is clipped to the stage, and moving it
// out raises 3723 (the clip stays); older content's layer goes where it is put.
TEST_F(ContentSwitches, AConstrainedLayerIsClippedToTheStageAndRefusedOutsideIt) {
  auto* list = static_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  list->stageWidth = 100;
  list->stageHeight = 80;
  struct Case {
    uint32_t version;
    const char* profile;
    double x;
    int32_t error;
    Stage3DObject::Bounds bounds;
  };
  const Case cases[] = {
      {30, "baselineConstrained", 20, -1, {20, 0, 84, 64}},
      {30, "baselineConstrained", 50, 3723, {50, 0, 100, 64}},
      {30, "baselineConstrained", -10, 3723, {0, 0, 54, 64}},
      {29, "baselineConstrained", 50, -1, {50, 0, 114, 64}},
      {30, "baseline", 50, -1, {50, 0, 114, 64}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.version) + " " + k.profile + " x " + std::to_string(k.x));
    Atom c = liveFor(k.version, k.profile);
    ASSERT_NE(c, korvex::kNullObjectAtom);
    EXPECT_EQ(configure(c, false), -1);
    run([&] {
      Atom s = static_cast<korvex::ScriptObject*>(keep[2])->toAtom();
      EXPECT_EQ(errorOf([&] { set(s, "x", num(k.x)); }), k.error);
      EXPECT_EQ(native(s)->bounds(), k.bounds);
      call(c, "dispose", {korvex::kFalseAtom});
    });
  }
}

// With a debugger attached the refusals carry their texts: the constrained layer's four requested and four
// stage numbers in order, and a shareable program array's message, which the VM's table gives.
TEST_F(ContentSwitches, WithADebuggerTheRefusalsNameWhatTheyRefused) {
  auto* list = static_cast<coreplayer::PlayerDisplayList*>(player->mainDisplayList.get());
  list->stageWidth = 100;
  list->stageHeight = 80;
  Atom c = liveFor(30, "baselineConstrained");
  ASSERT_NE(c, korvex::kNullObjectAtom);
  EXPECT_EQ(configure(c, false), -1);
  struct Case {
    const char* what;
    std::function<void()> work;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a layer past the stage's right edge",
       [&] { set(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "x", num(50)); },
       "Error #3723: Invalid Context3D bounds. Context3D instance bounds must be contained within Stage "
       "bounds "
       "in constrained mode. Requested Context3D bounds were (50,0,114,64), stage bounds are (0,0,100,80)."},
      {"back inside the stage",
       [&] { set(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "x", num(0)); }, nullptr},
      {"a layer above the stage",
       [&] { set(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "y", num(-7)); },
       "Error #3723: Invalid Context3D bounds. Context3D instance bounds must be contained within Stage "
       "bounds "
       "in constrained mode. Requested Context3D bounds were (0,-7,64,57), stage bounds are (0,0,100,80)."},
      {"back at the origin", [&] { set(static_cast<korvex::ScriptObject*>(keep[2])->toAtom(), "y", num(0)); },
       nullptr},
      {"a shareable program array",
       [&] {
         Atom vertex = bytes(stage3d_testing::assembleText(false, 1, "mov op, va0"));
         static_cast<korvex::ByteArrayObject*>(object(vertex))->array().markShareable();
         call(call(c, "createProgram"), "upload",
              {vertex, bytes(stage3d_testing::assembleText(true, 1, "mov oc, fc0"))});
       },
       "Error #3735: This API cannot accept shared ByteArrays."},
  };
  for (bool attached : {false, true}) {
    tarro::support::SilentDebugger debugger(core);
    if (attached) core->setDebugger(&debugger);
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (attached ? " with a debugger" : " without one"));
      run([&] {
        const int32_t error = errorOf(k.work);
        if (!k.message) {
          EXPECT_EQ(error, -1);
          return;
        }
        const std::string message = text(get(thrown, "message"));
        EXPECT_EQ(message, attached ? std::string(k.message) : std::string(k.message).substr(0, 11));
      });
    }
    core->setDebugger(nullptr);
  }
  run([&] { call(c, "dispose", {korvex::kFalseAtom}); });
}

}  // namespace
}  // namespace natives_testing
