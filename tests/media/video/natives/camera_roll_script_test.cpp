// vexil.media::CameraRoll and CameraRollBrowseOptions in a script movie on the real player. By default
// there is no photo album: both supports answers are false and a granted save or browse answers error 2037.
// With the host's test album installed, saves become JPEG files (unless memory is short), a browse shows
// the photo-library picker (one at a time, in a popover of the options' clamped width) and a picked photo
// arrives as "select" with a MediaPromise whose InputMediaStream the movie reads on the player's drain.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/png_decoder.h"
#include "media/video/natives/camera_roll_object.h"
#include "media/video/natives/media_promise_object.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/host/ui/image_picker.h"
#include "player/core/player/core_player.h"
#include "player/movie/stream/sandbox_type.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/platform/ios/runtime/sandbox_seam.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"

namespace natives_testing {
namespace {

using host::ui::ImagePicker;
using host::ui::PhotoLibrary;
using host::ui::PickerSource;
using korvex::Atom;

class CameraRollScript : public ProbeMovie {
 protected:
  void SetUp() override {
    ProbeMovie::SetUp();
    album_ = std::filesystem::temp_directory_path() / ("tarro_album_" + std::to_string(getpid()));
    std::filesystem::remove_all(album_);
    std::filesystem::create_directories(album_);
  }
  void TearDown() override {
    ProbeMovie::TearDown();
    PhotoLibrary::uninstall();
    ImagePicker::reset();
    std::filesystem::remove_all(album_);
  }
  // The movie's frame script runs `script` as application content, to its end.
  void run(const std::function<void()>& script, int32_t version = 10) {
    ASSERT_TRUE(playThrough(probeMovie(version), [&] {
      ios::testing::SandboxScope application(core, coreplayer::kSandboxApplication);
      script();
    })) << "the script threw";
  }
  Atom newRoll() {
    Atom roll = construct(toplevel->platformClass(scripts_platform_ids::kClass_CameraRoll));
    for (const char* type : {"complete", "cancel", "error", "select", "permissionStatus"})
      call(roll, "addEventListener", {str(type), handler()});
    return roll;
  }
  Atom rollClass() { return toplevel->platformClass(scripts_platform_ids::kClass_CameraRoll)->toAtom(); }
  Atom options(double width, double height) {
    korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_CameraRollBrowseOptions);
    Atom o = korvex::createInstanceOf<coreplayer::CameraRollBrowseOptionsObject>(cls)->toAtom();
    set(o, "width", num(width));
    set(o, "height", num(height));
    return o;
  }
  Atom bitmap(int32_t w, int32_t h) {
    return construct(toplevel->platformClass(scripts_platform_ids::kClass_BitmapData), {num(w), num(h)});
  }
  void logEvents() {
    describe = [this](korvex::ScriptObject* e) {
      const std::string type = text(get(e->toAtom(), "type"));
      if (type == "error") return type + " " + text(get(e->toAtom(), "errorID"));
      if (type == "permissionStatus") return type + " " + text(get(e->toAtom(), "status"));
      if (type == "select") promise = get(e->toAtom(), "data");
      return type;
    };
  }
  // A run-loop turn (the picker answers there), then the player's messages.
  void drain() {
    host::RunLoop::current().runFor(int64_t{10} * 1'000'000);
    movie.p->processAsyncMessages(1000);
  }
  std::shared_ptr<const host::ui::Image> photo(int32_t w, int32_t h) {
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < w * h; ++i) pixels.push_back(0xFF000000u | uint32_t(i * 2654435761u >> 8));
    return std::make_shared<host::ui::Image>(w, h, 1.0, std::move(pixels));
  }

  std::filesystem::path album_;
  Atom promise = 0;
};

TEST_F(CameraRollScript, WithoutAnAlbumNothingIsOfferedAndARequestAnswers2037) {
  host::ui::setPhotoLibraryPermission(host::CameraPermission::kGranted);
  run([&] {
    logEvents();
    EXPECT_EQ(get(rollClass(), "supportsAddBitmapData"), korvex::kFalseAtom);
    EXPECT_EQ(get(rollClass(), "supportsBrowseForImage"), korvex::kFalseAtom);
    EXPECT_EQ(text(get(rollClass(), "permissionStatus")), "granted");
    Atom roll = newRoll();
    set(root()->toAtom(), "roll", roll);
    call(roll, "addBitmapData", {bitmap(4, 4)});
    call(roll, "browseForImage", {korvex::kNullObjectAtom});
  });
  drain();
  EXPECT_EQ(events, (std::vector<std::string>{"error 2037", "error 2037"}));
}

TEST_F(CameraRollScript, RequestsAreCheckedBeforeTheyReachThePlatform) {
  run([&] {
    Atom roll = newRoll();
    Atom picture = bitmap(4, 4);
    struct {
      const char* what;
      std::function<void()> call;
      int32_t error;
    } const cases[] = {
        {"save without permission", [&] { call(roll, "addBitmapData", {picture}); }, 3800},
        {"browse without permission", [&] { call(roll, "browseForImage", {korvex::kNullObjectAtom}); }, 3800},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(errorOf(c.call), c.error) << c.what;
      EXPECT_TRUE(toplevel->platformClass(scripts_platform_ids::kClass_PermissionError)->isType(thrown))
          << c.what;
    }
    host::ui::setPhotoLibraryPermission(host::CameraPermission::kGranted);
    EXPECT_EQ(errorOf([&] { call(roll, "addBitmapData", {korvex::kNullObjectAtom}); }), 2007);
    call(picture, "dispose");
    EXPECT_EQ(errorOf([&] { call(roll, "addBitmapData", {picture}); }), 2015);
    {
      ios::testing::SandboxScope remote(core, coreplayer::kSandboxRemote);
      EXPECT_EQ(errorOf([&] { newRoll(); }), 3205);
    }
    // Nor in a player that is not the application's main one.
    coreplayer::CorePlayer* main = movie.p->rootPlayer;
    movie.p->rootPlayer = nullptr;
    EXPECT_EQ(errorOf([&] { newRoll(); }), 3731);
    EXPECT_EQ(text(get(rollClass(), "permissionStatus")), "denied");
    movie.p->rootPlayer = main;
    // The browse options refuse negative and NaN sizes; the origin is kept in whole pixels, ties to even.
    Atom o = options(0, 0);
    EXPECT_EQ(errorOf([&] { set(o, "width", num(-1)); }), 2004);
    EXPECT_EQ(errorOf([&] { set(o, "height", num(std::nan(""))); }), 2004);
    Atom origin = construct(toplevel->platformClass(scripts_platform_ids::kClass_Rectangle),
                            {num(10.5), num(3), num(20), num(0)});
    set(o, "origin", origin);
    Atom back = get(o, "origin");
    EXPECT_EQ(number(get(back, "x")), 10);
    EXPECT_EQ(number(get(back, "width")), 20) << "right 30";
    Atom negative = construct(toplevel->platformClass(scripts_platform_ids::kClass_Rectangle),
                              {num(0), num(0), num(-1), num(0)});
    EXPECT_EQ(errorOf([&] { set(o, "origin", negative); }), 2004);
  });
}

TEST_F(CameraRollScript, BrowsesShowOnePickerAtATimeInTheOptionsPopover) {
  PhotoLibrary::install(album_.string());
  host::ui::setPhotoLibraryPermission(host::CameraPermission::kGranted);
  Atom first = 0, second = 0;
  std::vector<host::ui::PickerPresentation> shown;
  run([&] {
    logEvents();
    EXPECT_EQ(get(rollClass(), "supportsBrowseForImage"), korvex::kTrueAtom);
    first = newRoll();
    call(first, "requestPermission");
    second = newRoll();
    set(root()->toAtom(), "first", first);
    set(root()->toAtom(), "second", second);
    call(first, "browseForImage", {options(100, 50)});
    shown.push_back(ImagePicker::lastPresentation());
    call(second, "browseForImage", {korvex::kNullObjectAtom});
  });
  drain();
  EXPECT_EQ(events, (std::vector<std::string>{"permissionStatus granted", "error 2041", "cancel"}))
      << "the second refused, the first cancelled";
  // One browse after the other: widths clamped to 320 ... 600, and no popover of its own without options.
  struct {
    double width;
    bool customized;
    double shownWidth;
  } const cases[] = {{1000, true, 600}, {0, false, 0}};
  for (const auto& c : cases) {
    events.clear();
    call(first, "browseForImage", {options(c.width, 0)});
    EXPECT_EQ(ImagePicker::lastPresentation().customized, c.customized) << c.width;
    EXPECT_EQ(ImagePicker::lastPresentation().width, c.shownWidth) << c.width;
    drain();
    EXPECT_EQ(events, std::vector<std::string>{"cancel"}) << c.width;
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].customized);
  EXPECT_EQ(shown[0].width, 320);
  EXPECT_EQ(shown[0].height, 50);
}

TEST_F(CameraRollScript, ASaveNeedsTheMemoryForThePictureAndWritesAJpegFile) {
  host::ui::setPhotoLibraryPermission(host::CameraPermission::kGranted);
  PhotoLibrary::install(album_.string());
  Atom roll = 0, picture = 0;
  run([&] {
    logEvents();
    roll = newRoll();
    picture = bitmap(16, 8);
    set(root()->toAtom(), "roll", roll);
    set(root()->toAtom(), "picture", picture);
  });
  for (const uint64_t limit : {uint64_t{100}, uint64_t{1} << 30}) {
    PhotoLibrary::install(album_.string(), limit);
    events.clear();
    call(roll, "addBitmapData", {picture});
    drain();
    EXPECT_EQ(events, std::vector<std::string>{limit < 16 * 8 * 4 ? "error 3004" : "complete"}) << limit;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(album_)) files.push_back(f.path());
  ASSERT_EQ(files.size(), 1u) << "only the save with memory enough";
  EXPECT_GT(std::filesystem::file_size(files[0]), 2u);
}

// The join: the movie browses, hears "select" with a promise over an InputMediaStream, opens it from its
// handler and reads the whole file of the picked photo as the player drains its messages.
class PickedPhoto : public CameraRollScript {
 protected:
  std::vector<uint8_t> pickAndRead(std::shared_ptr<const host::ui::Image> picked, long orientation,
                                   int32_t version) {
    PhotoLibrary::install(album_.string());
    host::ui::setPhotoLibraryPermission(host::CameraPermission::kGranted);
    ImagePicker::installPick(PickerSource::kPhotoLibrary, {std::move(picked), orientation});
    Atom stream = 0;
    run(
        [&] {
          logEvents();
          Atom roll = newRoll();
          set(root()->toAtom(), "roll", roll);
          call(roll, "browseForImage", {korvex::kNullObjectAtom});
        },
        version);
    auto log = describe;
    describe = [&](korvex::ScriptObject* e) {
      const std::string d = log(e);
      if (d == "select") {
        auto* p = dynamic_cast<coreplayer::MediaPromiseObject*>(object(promise));
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(text(get(promise, "mediaType")), "image");
        EXPECT_EQ(get(promise, "relativePath"), korvex::kNullStringAtom);
        EXPECT_EQ(p ? p->uri.get() : nullptr, nullptr);
        stream = p && p->mediaStream.get() ? p->mediaStream.get()->toAtom() : 0;
        if (stream) {
          set(root()->toAtom(), "stream", stream);
          call(stream, "addEventListener", {str("complete"), handler()});
          call(stream, "open");
        }
      }
      return d;
    };
    for (int i = 0; i < 2000 && events.size() < 2; ++i) drain();
    EXPECT_EQ(events, (std::vector<std::string>{"select", "complete"}));
    if (!stream) return {};
    Atom bytes = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    call(stream, "readBytes", {bytes});
    korvex::ByteArray& b = static_cast<korvex::ByteArrayObject*>(object(bytes))->array();
    return std::vector<uint8_t>(b.bytes(), b.bytes() + b.length());
  }
  // The size of a PNG file's picture.
  static std::pair<int32_t, int32_t> pngSize(const std::vector<uint8_t>& file) {
    coreplayer::BitmapBits bits;
    coreplayer::PngDecoder decoder(file.data(), file.size(), &bits, nullptr);
    if (!decoder.decode()) return {0, 0};
    return {bits.getWidth(), bits.getHeight()};
  }
  // A 6 x 4 photo with one transparent pixel (so that it comes as PNG).
  static std::shared_ptr<const host::ui::Image> portrait() {
    std::vector<uint32_t> pixels(24, 0xFF204060u);
    pixels[0] = 0;
    return std::make_shared<host::ui::Image>(6, 4, 1.0, std::move(pixels));
  }
};

TEST_F(PickedPhoto, AnOpaquePhotoIsReadAsAWholeJpegFile) {
  const std::vector<uint8_t> file = pickAndRead(photo(64, 48), 0, 10);
  ASSERT_GT(file.size(), 4u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(file[file.size() - 2], 0xFF);
  EXPECT_EQ(file[file.size() - 1], 0xD9) << "the whole file";
}

// Content above version 55 gets a photo shown "right" (3) drawn upright, with its sides swapped; older
// content gets it as stored.
TEST_F(PickedPhoto, NewContentGetsThePhotoUpright) {
  EXPECT_EQ(pngSize(pickAndRead(portrait(), 3, 56)), (std::pair<int32_t, int32_t>{4, 6}));
}

TEST_F(PickedPhoto, OlderContentGetsThePhotoAsStored) {
  EXPECT_EQ(pngSize(pickAndRead(portrait(), 3, 55)), (std::pair<int32_t, int32_t>{6, 4}));
}

}  // namespace
}  // namespace natives_testing
