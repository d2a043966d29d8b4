// vexil.media::CameraUI in a script movie on the real player, over the host's image picker: without a
// capture device the camera interface is unavailable; with one (the test-pattern device) a launch opens the
// process's one picker, whose answer arrives on the run loop and reaches the player as a message: a cancel,
// or the picked photo drawn upright behind an InputMediaStream in a "complete" media event.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/png_decoder.h"
#include "media/video/natives/media_promise_object.h"
#include "platform/host/capture/capture_device.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/image_picker.h"
#include "player/core/player/core_player.h"
#include "player/movie/stream/sandbox_type.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/platform/ios/runtime/sandbox_seam.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

using host::ui::ImagePicker;
using host::ui::PickerSource;
using korvex::Atom;

class CameraUIScript : public ProbeMovie {
 protected:
  // The movie's frame script runs `script` as application content, to its end.
  void run(const std::function<void()>& script) {
    ASSERT_TRUE(playThrough(probeMovie(10), [&] {
      ios::testing::SandboxScope application(core, coreplayer::kSandboxApplication);
      script();
    })) << "the script threw";
  }
  void TearDown() override {
    ProbeMovie::TearDown();
    host::CaptureDevices::clear();
    host::setCameraPermission(host::CameraPermission::kDenied);
    ImagePicker::reset();
  }
  void installCamera() {
    host::CaptureDevices::install(std::make_shared<host::TestPatternDevice>());
    host::setCameraPermission(host::CameraPermission::kGranted);
  }
  Atom newCameraUI() {
    Atom ui = construct(toplevel->platformClass(scripts_platform_ids::kClass_CameraUI));
    for (const char* type : {"complete", "cancel", "error"})
      call(ui, "addEventListener", {str(type), handler()});
    return ui;
  }
  // The private launch, through its dispatch id, as the class's own launch calls it.
  void launch(Atom ui, const char* mediaType) {
    Atom argv[2] = {ui, str(mediaType)};
    object(ui)
        ->vtable()
        ->method(scripts_platform_ids::kDisp_CameraUI_private_internalLaunch)
        ->coerceEnter(1, argv);
  }
  // The picker's answer: a run-loop turn, then the player's messages.
  void answer() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    movie.p->processAsyncMessages(1000);
  }
  void logEvents() {
    describe = [this](korvex::ScriptObject* e) {
      const std::string type = text(get(e->toAtom(), "type"));
      if (type == "error")
        return type + " " + text(get(e->toAtom(), "errorID")) + " " + text(get(e->toAtom(), "text"));
      // The first "complete" is the camera interface's media event; a stream's has no promise.
      if (type == "complete" && !promise) promise = get(e->toAtom(), "data");
      return type;
    };
  }
  Atom promise = 0;
};

// The error comes from the interface's timer of 20 ms, which the player's interval timers fire at the first
// play tick at or after it (a frame of this 30 fps movie: 33 ms).
TEST_F(CameraUIScript, WithoutACameraEachLaunchHearsUnavailableFromOneTimer) {
  host::setCameraPermission(host::CameraPermission::kGranted);
  Atom ui = 0;
  run([&] {
    logEvents();
    ui = newCameraUI();
    set(root()->toAtom(), "ui", ui);
    call(ui, "launch", {str("video")});
  });
  auto timer = [&] {
    return object(ui)->getSlotAtom(scripts_platform_ids::kSlot_CameraUI_private_errorTimer);
  };
  const Atom first = timer();
  ASSERT_FALSE(korvex::isNullOrUndefined(first));
  // The first error's listener launches again: a second error from the same timer, one delay later.
  auto log = describe;
  std::vector<int32_t> at;
  describe = [&](korvex::ScriptObject* e) {
    at.push_back(movie.clock);
    if (at.size() == 1) call(ui, "launch", {str("image")});
    return log(e);
  };
  const int32_t launched = movie.clock;
  movie.tick(18);
  EXPECT_TRUE(events.empty()) << "not at once";
  movie.runFor(100, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"error 2014 unavailable", "error 2014 unavailable"}))
      << "the second launch is not refused as busy";
  ASSERT_EQ(at.size(), 2u);
  EXPECT_GE(at[0] - launched, 19);
  EXPECT_LE(at[0] - launched, 34);
  EXPECT_GE(at[1] - at[0], 20);
  EXPECT_LE(at[1] - at[0], 34);
  EXPECT_EQ(timer(), first) << "one timer, reused";
}

TEST_F(CameraUIScript, OnlyImageAndVideoAreLaunched) {
  installCamera();
  run([&] {
    logEvents();
    Atom ui = newCameraUI();
    for (Atom type : {str("IMAGE"), str("Video"), str(""), Atom(korvex::kNullStringAtom)}) {
      EXPECT_EQ(errorOf([&] { call(ui, "launch", {type}); }), 2004) << text(type);
      EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown)) << text(thrown);
    }
    set(root()->toAtom(), "ui", ui);
    EXPECT_EQ(errorOf([&] { call(ui, "launch", {str("image")}); }), -1) << text(thrown);
  });
  answer();
  EXPECT_EQ(events, std::vector<std::string>{"cancel"}) << "only the accepted launch opened the picker";
}

TEST_F(CameraUIScript, OnePickerAtATimeAndACancelFreesItAtOnce) {
  installCamera();
  Atom first = 0, second = 0;
  int cancels = 0;
  run([&] {
    logEvents();
    first = newCameraUI();
    second = newCameraUI();
    set(root()->toAtom(), "first", first);
    set(root()->toAtom(), "second", second);
    launch(first, "image");
    launch(second, "image");
  });
  EXPECT_EQ(events, std::vector<std::string>{"error 2041 busy"});
  // At the first cancel the picker is free again: neither a picture nor a video opens none, a picture does.
  auto log = describe;
  describe = [&](korvex::ScriptObject* e) {
    const std::string d = log(e);
    if (d == "cancel" && ++cancels == 1) {
      launch(second, "sound");
      launch(second, "image");
    }
    return d;
  };
  answer();
  answer();
  EXPECT_EQ(events, (std::vector<std::string>{"error 2041 busy", "error 2038 ioError", "cancel", "cancel"}))
      << "no photo was installed";
}

// A portrait photo shown with orientation "right" (3) arrives upright: its width and height swapped, its
// first row the stored picture's first column read bottom to top.
TEST_F(CameraUIScript, ATakenPhotoArrivesUprightBehindAnInputMediaStream) {
  installCamera();
  const int32_t w = 6, h = 4;
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      pixels.push_back(y == 0 && x == 0 ? 0 : 0xFF000000u | uint32_t(y * w + x));
  auto stored = std::make_shared<host::ui::Image>(w, h, 1.0, pixels);
  ImagePicker::installPick(PickerSource::kCamera, {stored, 3});
  Atom ui = 0;
  run([&] {
    logEvents();
    ui = newCameraUI();
    set(root()->toAtom(), "ui", ui);
    launch(ui, "image");
  });
  // The promise's stream is read as it arrives.
  Atom stream = 0;
  auto log = describe;
  describe = [&](korvex::ScriptObject* e) {
    const std::string d = log(e);
    if (d == "complete" && !stream) {
      auto* p = dynamic_cast<coreplayer::MediaPromiseObject*>(object(promise));
      EXPECT_NE(p, nullptr);
      EXPECT_EQ(text(get(promise, "mediaType")), "image");
      // The promise opens its stream and reflects the stream's events on itself.
      EXPECT_EQ(get(promise, "isAsync"), korvex::kTrueAtom) << "also before open";
      EXPECT_EQ(get(promise, "file"), korvex::kNullObjectAtom) << "a photo without a URI";
      EXPECT_EQ(errorOf([&] { call(promise, "close"); }), -1) << "close before open does nothing";
      for (const char* type : {"progress", "complete", "close"})
        call(promise, "addEventListener", {str(type), handler()});
      stream = call(promise, "open");
      EXPECT_EQ(stream, p && p->mediaStream.get() ? p->mediaStream.get()->toAtom() : 1u) << "its own stream";
      set(root()->toAtom(), "stream", stream);
      for (const char* type : {"complete", "ioError"})
        call(stream, "addEventListener", {str(type), handler()});
    }
    return d;
  };
  for (int i = 0; i < 2000 && events.size() < 3; ++i) answer();
  ASSERT_NE(stream, 0u);
  ASSERT_EQ(events, (std::vector<std::string>{"complete", "progress", "complete", "complete"}))
      << "the interface's, then the stream's progress and completion reflected on the promise, then the "
         "stream's own";
  Atom bytes = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
  call(stream, "readBytes", {bytes});
  korvex::ByteArray& b = static_cast<korvex::ByteArrayObject*>(object(bytes))->array();
  coreplayer::BitmapBits bits;
  coreplayer::PngDecoder decoder(b.bytes(), b.length(), &bits, nullptr);
  ASSERT_TRUE(decoder.decode()) << "a photo with a transparent pixel comes as PNG";
  ASSERT_EQ(bits.getWidth(), h);
  ASSERT_EQ(bits.getHeight(), w);
  bits.lockBits(false);
  for (int32_t x = 0; x < h; ++x) EXPECT_EQ(bits.getPixel(x, 0), stored->pixel(0, h - 1 - x)) << x;
  bits.unlockBits();
}

TEST_F(CameraUIScript, TheInterfaceNeedsThePermissionAndTheMainPlayer) {
  run([&] {
    // Without a camera there is no permission to ask for: the launch goes on to "unavailable".
    Atom cameraless = newCameraUI();
    EXPECT_EQ(errorOf([&] { launch(cameraless, "image"); }), -1) << "no camera, no PermissionError";
    EXPECT_FALSE(korvex::isNullOrUndefined(
        object(cameraless)->getSlotAtom(scripts_platform_ids::kSlot_CameraUI_private_errorTimer)));
    installCamera();
    host::setCameraPermission(host::CameraPermission::kDenied);
    Atom cls = toplevel->platformClass(scripts_platform_ids::kClass_CameraUI)->toAtom();
    EXPECT_EQ(get(cls, "isSupported"), korvex::kTrueAtom) << "the main player";
    EXPECT_EQ(text(get(cls, "permissionStatus")), "denied");
    Atom ui = newCameraUI();
    EXPECT_EQ(errorOf([&] { launch(ui, "image"); }), 3800);
    EXPECT_TRUE(toplevel->platformClass(scripts_platform_ids::kClass_PermissionError)->isType(thrown));
    {
      ios::testing::SandboxScope remote(core, coreplayer::kSandboxRemote);
      EXPECT_EQ(errorOf([&] { newCameraUI(); }), 3205) << "outside the application sandboxes";
    }
    // A player that is not the application's main one (a worker's) has no camera interface.
    host::setCameraPermission(host::CameraPermission::kGranted);
    coreplayer::CorePlayer* main = movie.p->rootPlayer;
    movie.p->rootPlayer = nullptr;
    EXPECT_EQ(get(cls, "isSupported"), korvex::kFalseAtom);
    EXPECT_EQ(text(get(cls, "permissionStatus")), "denied");
    EXPECT_EQ(errorOf([&] { newCameraUI(); }), 3731);
    EXPECT_EQ(errorOf([&] { call(ui, "requestPermission"); }), 3731);
    movie.p->rootPlayer = main;
  });
}

}  // namespace
}  // namespace natives_testing
