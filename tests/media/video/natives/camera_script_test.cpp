// vexil.media::Camera and Video.attachCamera in a script movie on the real player (the probe movie: the
// work runs as the movie's own code), over the host's capture service. By default there is no camera and
// its permission is denied; with the test-pattern camera installed and granted, a Video attached to it shows
// the pattern's successive frames as the player ticks on the virtual clock, the copies read its picture, and
// the legacy Camera natives hand out one object per camera, default flag and domain.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "legacy/object/script_object.h"
#include "media/video/camera/core_camera.h"
#include "media/video/camera/platform_camera.h"
#include "media/video/natives/camera_instances.h"
#include "media/video/natives/camera_object.h"
#include "media/video/natives/stage_video_object.h"
#include "natives/display/display_object.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/clock.h"
#include "platform/host/time_base.h"
#include "platform/host/ui/device_profile.h"
#include "player/core/avm/media_class_support.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/player_parts.h"
#include "player/core/player/settings_manager.h"
#include "player/movie/node/sobject.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vector_class.h"

namespace natives_testing {
namespace {

using coreplayer::CameraInstanceManager;
using host::TestPatternDevice;
using korvex::Atom;

class CameraScript : public ProbeMovie {
 protected:
  // The movie's frame script runs `script` to its end.
  void run(const std::function<void()>& script) {
    ASSERT_TRUE(playThrough(probeMovie(10), script)) << "the script threw";
  }
  void SetUp() override {
    host::initTimeBase();
    host::VirtualClock::advanceBy(host::kNanosPerSecond);
    ProbeMovie::SetUp();
  }
  void TearDown() override {
    if (movie.p && movie.p->globals)
      platform_ = coreplayer::getPlatformCameraManager(movie.p->globals->host());
    ProbeMovie::TearDown();
    // The next test starts without cameras again.
    host::CaptureDevices::clear();
    host::setCameraPermission(host::CameraPermission::kDenied);
    if (platform_) platform_->rescan();
  }
  // One test-pattern camera, granted.
  void installPattern(bool granted = true) {
    device_ = std::make_shared<TestPatternDevice>();
    host::CaptureDevices::install(device_);
    if (granted) host::setCameraPermission(host::CameraPermission::kGranted);
  }
  CameraInstanceManager& cameras() {
    auto* m = dynamic_cast<CameraInstanceManager*>(movie.p->cameras.get());
    EXPECT_NE(m, nullptr);
    platform_ = m ? m->platform() : nullptr;
    return *m;
  }
  Atom cameraClass() { return toplevel->platformClass(scripts_platform_ids::kClass_Camera)->toAtom(); }
  Atom getCamera(const char* name = nullptr) {
    return call(cameraClass(), "getCamera", {name ? str(name) : korvex::kNullObjectAtom});
  }
  Atom newVideo(int32_t width, int32_t height) {
    Atom video = construct(toplevel->platformClass(scripts_platform_ids::kClass_Video),
                           {korvex::intToAtom(width), korvex::intToAtom(height)});
    call(root()->toAtom(), "addChild", {video});
    return video;
  }
  // `ms` pass on the virtual clock; the camera sends a frame (when it captures) and the player ticks.
  void step(int32_t ms) {
    host::VirtualClock::advanceBy(int64_t(ms) * host::kNanosPerMilli);
    if (device_ && device_->running()) device_->deliverFrame();
    movie.tick(ms);
  }
  // The counter the Video's node shows; -1 without a picture.
  int64_t shown(Atom video) {
    coreplayer::SObject* node = static_cast<coreplayer::DisplayObject*>(object(video))->node();
    auto* source = node ? dynamic_cast<coreplayer::NodeVideoDecoder*>(node->videoSource()) : nullptr;
    coreplayer::NodeVideoPicture picture;
    if (!source || !source->currentPicture(&picture)) return -1;
    return TestPatternDevice::readCounter(static_cast<const uint8_t*>(picture.pixels), picture.width,
                                          picture.height, picture.width * 4);
  }
  // A legacy Camera native called directly, as the legacy engine's group calls it.
  coreplayer::ScriptAtom legacy(uint64_t index, coreplayer::ScriptAtom self,
                                std::vector<coreplayer::ScriptAtom> args) {
    coreplayer::NativeCallInfo info;
    info.player = movie.p;
    info.argc = int32_t(args.size());
    info.args = args.data();
    info.thisValue = self;
    info.index = index;
    coreplayer::legacyNativeClass(coreplayer::kLegacyCameraClass)(info);
    return info.result;
  }
  coreplayer::ScriptAtom legacyNumber(double d) { return movie.p->legacyBridge()->numberToAtom(d); }
  coreplayer::ScriptAtom legacyText(const char* t) {
    return coreplayer::stringAtom(
        coreplayer::VexilString16::fromUtf8(movie.p->legacyBridge()->host().strings(), t, 10).rep());
  }
  coreplayer::ScriptObject* legacyOf(Atom camera) {
    return static_cast<coreplayer::CameraObject*>(object(camera))->legacy.get();
  }

  host::ScopedVirtualClock clock_{0};
  std::shared_ptr<TestPatternDevice> device_;
  coreplayer::PlatformCameraManager* platform_ = nullptr;
};

TEST_F(CameraScript, ByDefaultThereIsNoCameraAndNoPermission) {
  run([&] {
    EXPECT_EQ(number(get(get(cameraClass(), "names"), "length")), 0);
    EXPECT_EQ(getCamera(), korvex::kNullObjectAtom);
    EXPECT_EQ(getCamera("0"), korvex::kNullObjectAtom);
    EXPECT_EQ(text(get(cameraClass(), "permissionStatus")), "denied");
    EXPECT_EQ(get(cameraClass(), "isSupported"), korvex::kTrueAtom);
    Atom video = newVideo(160, 120);
    EXPECT_EQ(errorOf([&] { call(video, "attachCamera", {korvex::kNullObjectAtom}); }), 3800);
    EXPECT_TRUE(toplevel->platformClass(scripts_platform_ids::kClass_PermissionError)->isType(thrown));
  });
  EXPECT_TRUE(cameras().instances().empty());
}

TEST_F(CameraScript, WithoutPermissionOnlyMutedIndexAndRequestPermissionAnswer) {
  installPattern(false);
  run([&] {
    Atom camera = getCamera();
    ASSERT_NE(camera, korvex::kNullObjectAtom) << "the camera is there, only not granted";
    for (const char* guarded : {"width", "height", "fps", "name", "activityLevel", "position"}) {
      EXPECT_EQ(errorOf([&] { get(camera, guarded); }), 3800) << guarded;
      EXPECT_TRUE(toplevel->platformClass(scripts_platform_ids::kClass_PermissionError)->isType(thrown));
    }
    EXPECT_EQ(errorOf([&] { call(camera, "setMode", {num(320), num(240), num(15)}); }), 3800);
    EXPECT_EQ(get(camera, "muted"), korvex::kFalseAtom);
    EXPECT_EQ(number(get(camera, "index")), 0);
    call(camera, "addEventListener", {str("permissionStatus"), handler()});
    describe = [&](korvex::ScriptObject* e) {
      return text(get(e->toAtom(), "type")) + " " + text(get(e->toAtom(), "status"));
    };
    EXPECT_EQ(errorOf([&] { call(camera, "requestPermission"); }), -1);
  });
  EXPECT_EQ(events, std::vector<std::string>{"permissionStatus denied"});
}

// The join: a Video attached to the granted pattern camera shows its frames, newer ones as the player ticks,
// at the camera's 15 frames a second though the camera sends one every tick; the events go to the most
// recent script object of the camera.
TEST_F(CameraScript, AnAttachedVideoShowsThePatternsSuccessiveFrames) {
  installPattern();
  Atom first = 0, second = 0, video = 0;
  run([&] {
    first = getCamera();
    second = getCamera();
    ASSERT_NE(first, korvex::kNullObjectAtom);
    EXPECT_NE(first, second) << "two script objects";
    EXPECT_EQ(legacyOf(first), legacyOf(second)) << "over one camera instance";
    EXPECT_EQ(number(get(first, "width")), 160);
    EXPECT_EQ(number(get(first, "height")), 120);
    EXPECT_EQ(number(get(first, "fps")), 15);
    EXPECT_EQ(text(get(first, "name")), "Test Pattern Camera");
    EXPECT_EQ(text(get(first, "position")), "back");
    set(root()->toAtom(), "keep1", first);
    set(root()->toAtom(), "keep2", second);
    for (Atom c : {first, second}) call(c, "addEventListener", {str("videoFrame"), handler()});
    describe = [&](korvex::ScriptObject* e) {
      return std::string(get(e->toAtom(), "target") == second ? "second " : "first ") +
             text(get(e->toAtom(), "type"));
    };
    video = newVideo(160, 120);
    set(root()->toAtom(), "video", video);
    call(video, "attachCamera", {first});
    call(video, "attachCamera", {second});  // the same camera: still one attachment
  });
  CameraInstanceManager& m = cameras();
  ASSERT_EQ(m.instances().size(), 1u);
  int attached = 0;
  for (auto* e = m.instances()[0]->videos().head(); e; e = e->next) attached++;
  EXPECT_EQ(attached, 1);
  EXPECT_EQ(m.instances()[0]->scriptObject(), object(second)) << "the instance names the newer object";
  std::vector<int64_t> pictures;
  for (int i = 0; i < 60; ++i) {
    step(33);
    const int64_t n = shown(video);
    if (n >= 0 && (pictures.empty() || pictures.back() != n)) pictures.push_back(n);
  }
  ASSERT_GE(pictures.size(), 20u) << "about 15 pictures a second for 2 seconds";
  EXPECT_LE(pictures.size(), 31u);
  for (size_t i = 1; i < pictures.size(); ++i) EXPECT_GT(pictures[i], pictures[i - 1]);
  EXPECT_GT(pictures.back() - pictures.front(), int64_t(pictures.size())) << "frames between were skipped";
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(std::count(events.begin(), events.end(), "first videoFrame"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "second videoFrame"), int64_t(events.size()));
  EXPECT_EQ(number(get(video, "videoWidth")), 160);
  // The Video's area of the rendered frame is the picture.
  const uint32_t centre = movie.pixel(80, 60);
  EXPECT_NE(centre, movie.pixel(190, 140)) << "the picture, not the background";
}

// A StageVideo attached to the granted camera keeps it and shows it on its node once it has one, with the
// camera's size; null, or a stream attached after it, lets the camera go.
TEST_F(CameraScript, AStageVideoShowsTheGrantedCameraOnItsNodeUntilAnotherSourceComes) {
  installPattern();
  run([&] {
    coreplayer::StageVideoObject* sv = coreplayer::createStageVideoObject(toplevel);
    ASSERT_NE(sv, nullptr);
    const Atom v = sv->toAtom();
    set(root()->toAtom(), "sv", v);
    const Atom camera = getCamera();
    set(root()->toAtom(), "camera", camera);
    call(v, "attachCamera", {camera});
    EXPECT_EQ(sv->source.get(), object(camera)) << "kept without a node";
    const Atom sprite = construct(toplevel->platformClass(scripts_platform_ids::kClass_Sprite));
    call(root()->toAtom(), "addChild", {sprite});
    coreplayer::SObject* node = static_cast<coreplayer::DisplayObject*>(object(sprite))->node();
    sv->displayNode = node;
    // (what lets the camera go, the source left).
    const std::vector<std::pair<const char*, Atom>> detaches = {{"attachCamera", korvex::kNullObjectAtom},
                                                                {"attachNetStream", korvex::kNullObjectAtom}};
    for (const auto& [member, argument] : detaches) {
      SCOPED_TRACE(member);
      call(v, "attachCamera", {camera});
      EXPECT_NE(coreplayer::shownCamera(node), nullptr) << "the node shows the camera";
      EXPECT_EQ(number(get(v, "videoWidth")), 160);
      EXPECT_EQ(number(get(v, "videoHeight")), 120);
      call(v, member, {argument});
      EXPECT_EQ(coreplayer::shownCamera(node), nullptr);
      EXPECT_EQ(number(get(v, "videoWidth")), 0);
      EXPECT_EQ(sv->source.get(), nullptr);
      EXPECT_EQ(sv->feedingStream, nullptr);
    }
    sv->displayNode = nullptr;
  });
}

// The Camera and Microphone classes answer through their toplevel's support objects, which its component
// factory makes: a names list is read up to its first element that is not a string; a worker's Camera class
// knows no camera; and the main player's does not support the first tablet model.
TEST_F(CameraScript, TheClassesAnswerThroughTheirToplevelsSupport) {
  installPattern();
  run([&] {
    auto* cls = toplevel->platformClass(scripts_platform_ids::kClass_Camera);
    coreplayer::ScriptObject* list = movie.p->legacyBridge()->newArray(0);
    const coreplayer::ScriptAtom elements[] = {legacyText("first"), legacyText("second"), legacyNumber(3),
                                               legacyText("fourth")};
    for (int32_t i = 0; i < 4; i++) movie.p->legacyBridge()->setElement(list, i, elements[i]);
    korvex::ArrayObject* names = coreplayer::namesFromLegacyList(cls, coreplayer::objectAtom(list));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(number(get(names->toAtom(), "length")), 2);
    EXPECT_EQ(text(get(names->toAtom(), "1")), "second");
    EXPECT_EQ(coreplayer::namesFromLegacyList(cls, legacyText("first")), nullptr) << "no list";
    EXPECT_EQ(text(get(get(cameraClass(), "names"), "0")), "Test Pattern Camera");
    EXPECT_EQ(
        number(get(get(toplevel->platformClass(scripts_platform_ids::kClass_Microphone)->toAtom(), "names"),
                   "length")),
        1);
  });
}

TEST_F(CameraScript, AWorkersCameraClassKnowsNoCamera) {
  installPattern();
  // A factory whose Camera class support is a worker's, as the toplevel's own.
  struct WorkerFactory : coreplayer::ComponentFactory {
    std::unique_ptr<coreplayer::CameraClassImpl> makeCameraPeer(korvex::ClassClosure* owner) override {
      return std::make_unique<coreplayer::WorkerCameraClassImpl>(owner);
    }
  } factory;
  run([&] {
    toplevel->setComponentFactory(&factory);
    EXPECT_EQ(get(cameraClass(), "isSupported"), korvex::kFalseAtom);
    EXPECT_EQ(text(get(cameraClass(), "permissionStatus")), "denied");
    EXPECT_EQ(getCamera(), korvex::kNullObjectAtom);
    EXPECT_EQ(get(cameraClass(), "names"), korvex::kNullObjectAtom);
    toplevel->setComponentFactory(nullptr);
  });
  EXPECT_TRUE(cameras().instances().empty()) << "the worker's class asked the manager nothing";
}

TEST_F(CameraScript, TheFirstTabletModelHasNoCameraSupport) {
  struct Profile {
    const char* machine;
    bool supported;
  };
  run([&] {
    for (const Profile& p :
         {Profile{"iPad1,1", false}, Profile{"iPad2,1", true}, Profile{"iPhone3,1", true}}) {
      host::ui::DeviceProfile profile = host::ui::DeviceProfile::current();
      profile.machine = p.machine;
      host::ui::DeviceProfile::setCurrent(profile);
      EXPECT_EQ(get(cameraClass(), "isSupported") == korvex::kTrueAtom, p.supported) << p.machine;
    }
  });
  host::ui::DeviceProfile::reset();
}

TEST_F(CameraScript, CopiesReadTheInsideOfTheRectangle) {
  installPattern();
  Atom camera = 0;
  run([&] {
    camera = getCamera();
    set(root()->toAtom(), "camera", camera);
    Atom video = newVideo(160, 120);
    call(video, "attachCamera", {camera});
  });
  for (int i = 0; i < 4; ++i) step(100);
  korvex::ClassClosure* rectangle = toplevel->platformClass(scripts_platform_ids::kClass_Rectangle);
  korvex::ClassClosure* byteArray = toplevel->builtinClass(scripts_core_ids::kClass_ByteArray);
  Atom rect = construct(rectangle, {num(-10), num(-10), num(30), num(20)});  // inside: 20 x 10
  Atom bytes = construct(byteArray);
  set(bytes, "position", num(3));
  call(camera, "copyToByteArray", {rect, bytes});
  EXPECT_EQ(number(get(bytes, "position")), 3 + 200 * 4);
  EXPECT_EQ(number(get(bytes, "length")), 3 + 200 * 4);
  Atom little = construct(byteArray);
  set(little, "endian", str("littleEndian"));
  call(camera, "copyToByteArray", {rect, little});
  // A vector longer than the copy keeps its length and is written from index 0.
  Atom vector = korvex::VectorClass::newVector(toplevel, toplevel->uintClass(), 500)->toAtom();
  for (uint32_t i = 0; i < 500; ++i) object(vector)->setUintProperty(i, num(7));
  call(camera, "copyToVector", {rect, vector});
  EXPECT_EQ(number(get(vector, "length")), 500);
  EXPECT_EQ(number(object(vector)->getUintProperty(200)), 7);
  auto* big = static_cast<korvex::ByteArrayObject*>(object(bytes));
  auto* small = static_cast<korvex::ByteArrayObject*>(object(little));
  for (uint32_t i : {0u, 19u, 20u, 199u}) {
    const auto word = uint32_t(number(object(vector)->getUintProperty(i)));
    EXPECT_EQ(word >> 24, 0xFFu) << "opaque";
    const uint8_t* b = big->array().bytes() + 3 + 4 * i;
    const uint8_t* l = small->array().bytes() + 4 * i;
    EXPECT_EQ((uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]), word)
        << "A, R, G, B";
    EXPECT_EQ((uint32_t(l[3]) << 24 | uint32_t(l[2]) << 16 | uint32_t(l[1]) << 8 | l[0]), word)
        << "B, G, R, A";
  }
  // drawToBitmapData gives the same pixels; a BitmapData without bits is refused.
  korvex::ClassClosure* bitmapData = toplevel->platformClass(scripts_platform_ids::kClass_BitmapData);
  Atom bitmap = construct(bitmapData, {num(160), num(120)});
  call(camera, "drawToBitmapData", {bitmap});
  EXPECT_EQ(number(call(bitmap, "getPixel32", {num(5), num(3)})),
            number(object(vector)->getUintProperty(3 * 20 + 5)));
  call(bitmap, "dispose");
  EXPECT_EQ(errorOf([&] { call(camera, "drawToBitmapData", {bitmap}); }), 2015);
  EXPECT_EQ(errorOf([&] { call(camera, "drawToBitmapData", {korvex::kNullObjectAtom}); }), 2007);
  EXPECT_EQ(errorOf([&] { call(camera, "copyToVector", {korvex::kNullObjectAtom, vector}); }), 2007);
  EXPECT_EQ(errorOf([&] { call(camera, "setCursor", {korvex::kTrueAtom}); }), -1);
}

TEST_F(CameraScript, TheLegacyClassHandsOutOneObjectPerCameraDefaultFlagAndDomain) {
  installPattern();
  run([&] {
    const coreplayer::ScriptAtom none = coreplayer::kUndefinedValue;
    const coreplayer::ScriptAtom byDefault = legacy(200, none, {});
    const coreplayer::ScriptAtom zero = legacy(200, none, {legacyText("0")});
    ASSERT_EQ(coreplayer::atomKind(byDefault), coreplayer::kKindObject);
    ASSERT_EQ(coreplayer::atomKind(zero), coreplayer::kKindObject);
    EXPECT_NE(byDefault, zero) << "the default flag differs";
    EXPECT_EQ(legacy(200, none, {}), byDefault);
    EXPECT_EQ(legacy(200, none, {legacyText("0")}), zero);
    EXPECT_EQ(legacy(200, none, {legacyText("1")}), coreplayer::kNullValue) << "one camera only";
    EXPECT_EQ(text(get(cameraClass(), "names")), "Test Pattern Camera");
    // The default camera's display name is kept as the setting.
    char* stored = movie.p->settings->getString16("defaultcamera").duplicateUtf8();
    EXPECT_EQ(std::string(stored ? stored : ""), "Test Pattern Camera");
    qzFree(stored);

    coreplayer::CoreCamera* c = cameras().findInstance(zero)->camera();
    // Numbers round half away from zero; NaN is 0.
    legacy(0, zero, {legacyNumber(2.5), legacyNumber(2.5), legacyNumber(15)});
    EXPECT_EQ(c->width(), 3);
    EXPECT_EQ(c->height(), 3);
    EXPECT_TRUE(c->favorArea()) << "three arguments favour area";
    legacy(0, zero, {legacyNumber(2.5), legacyNumber(2.5), legacyNumber(15), coreplayer::boolAtom(false)});
    EXPECT_FALSE(c->favorArea());
    struct {
      double level, timeout;
      int32_t wantLevel, wantTimeout;
    } motions[] = {{40.5, -0.5, 41, 2000},  // -0.5 is -1, the default time-out
                   {-2.5, -2.5, 0, 0},      // -3: a negative time-out is 0
                   {std::nan(""), std::nan(""), 0, 0},
                   {150, 700.4, 100, 700}};
    for (auto m : motions) {
      legacy(3, zero, {legacyNumber(m.level), legacyNumber(m.timeout)});
      EXPECT_EQ(c->motionLevel(), m.wantLevel) << m.level;
      EXPECT_EQ(c->motionTimeout(), m.wantTimeout) << m.timeout;
    }
    legacy(3, zero, {legacyNumber(60)});
    EXPECT_EQ(c->motionTimeout(), 2000) << "without a time-out, the default";
    legacy(1, zero, {legacyNumber(-5), legacyNumber(150)});
    EXPECT_EQ(c->quality(), 100u);
    legacy(2, zero, {legacyNumber(1000)});
    EXPECT_EQ(c->keyFrameInterval(), 300u);
    legacy(4, zero, {coreplayer::boolAtom(true)});
    EXPECT_TRUE(c->loopback());
    legacy(0, zero, {legacyNumber(320)});
    EXPECT_EQ(c->width(), 3) << "setMode needs three arguments";
  });
}

TEST_F(CameraScript, ACameraThatWentKeepsWorkingForItsInstanceUnderMinusOne) {
  installPattern();
  Atom camera = 0;
  run([&] {
    camera = getCamera("0");
    set(root()->toAtom(), "camera", camera);
    host::CaptureDevices::clear();
    // The class's private rescan, through its dispatch id.
    Atom argv[1] = {cameraClass()};
    object(cameraClass())
        ->vtable()
        ->method(scripts_platform_ids::kDisp_Camera_static_private__scanHardware)
        ->coerceEnter(0, argv);
    EXPECT_EQ(number(get(camera, "width")), 160) << "the instance keeps its camera";
    EXPECT_EQ(number(get(camera, "index")), -1);
    EXPECT_EQ(getCamera("0"), korvex::kNullObjectAtom);
  });
  std::vector<coreplayer::PlatformCamera*> list = cameras().platform()->cameras();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->core()->name(), "-1");
  ASSERT_TRUE(movie.p->legacyBridge());
  const coreplayer::ScriptAtom names = cameras().names();
  coreplayer::ScriptAtom retired = coreplayer::kUndefinedValue;
  movie.p->legacyBridge()->getPropertyByName(coreplayer::atomObject(names), "-1", &retired, 0, nullptr);
  EXPECT_EQ(coreplayer::atomKind(retired), coreplayer::kKindString);
}

}  // namespace
}  // namespace natives_testing
