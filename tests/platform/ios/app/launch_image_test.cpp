// The launch image: the file chosen for the device, its screen and the orientations; the images read from the
// bundle and turned; the launch-image controller following one rotation and giving its image away.
#include "platform/ios/app/launch_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/settings/device_info.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/device_profile.h"
#include "platform/host/ui/window.h"
#include "platform/ios/app/app_controller.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/app/standalone_view.h"
#include "tests/platform/ios/app/temp_bundle.h"
#include "tests/render/soft/png_image.h"

namespace {

using host::PlistValue;
using ios::ImagePtr;

struct Screen {
  const char* model;
  double width, height, scale;
};

class LaunchImage : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMain = host::Bundle::main();
    host::Bundle::setMain(host::Bundle::load(files.bundle()));
    app = &host::ui::Application::install(std::make_unique<host::ui::Application>());
    use({"iPhone", 320, 480, 1});
  }
  void TearDown() override {
    host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationPortrait);
    host::ui::DeviceProfile::reset();
    ios::CTUtilities::resetCaches();
    host::Bundle::setMain(savedMain);
  }

  void use(const Screen& s) {
    host::ui::DeviceProfile p = host::ui::DeviceProfile::current();
    p.model = s.model;
    p.idiom = std::string(s.model) == "iPad" ? host::ui::UserInterfaceIdiom::pad
                                             : host::ui::UserInterfaceIdiom::phone;
    p.screenSize = {s.width, s.height};
    p.scale = s.scale;
    p.nativeScale = s.scale;
    p.systemVersion = "12.0";
    host::ui::DeviceProfile::setCurrent(p);
    ios::CTUtilities::resetCaches();
  }
  host::CTAppDescriptor descriptor(PlistValue info = PlistValue::dict()) {
    return host::CTAppDescriptor(host::Bundle::withInfo(files.bundle(), std::move(info)), host::deviceInfo());
  }
  // A one-colour image file of the bundle.
  void image(const std::string& name, uint32_t argb, int32_t width = 4, int32_t height = 6) {
    coreplayer::PngImage png{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), argb)};
    ASSERT_TRUE(coreplayer::writePng(files.bundle() + "/" + name, png));
  }
  static uint32_t colourOf(const ImagePtr& image) { return image ? image->pixel(0, 0) : 0; }

  tarro::testing::TempBundle files;
  host::Bundle savedMain;
  host::ui::Application* app = nullptr;
};

TEST_F(LaunchImage, TheBaseNameFollowsTheModelTheScreenAndTheStatusBar) {
  struct Case {
    Screen screen;
    long statusBar;
    bool landscapeAbsent;
    const char* infoKey;  // with the value "Splash", or null
    const char* base;
  };
  const Case cases[] = {
      {{"iPhone", 320, 480, 1}, 1, false, nullptr, "Default"},
      {{"iPhone", 320, 568, 2}, 1, false, nullptr, "Default-568h"},
      {{"iPod Touch", 320, 568, 2}, 1, false, nullptr, "Default-568h"},
      {{"iPod Touch", 375, 667, 2}, 1, false, nullptr, "Default"},
      {{"iPhone", 375, 667, 2}, 1, false, nullptr, "Default-375w-667h"},
      {{"iPhone", 375, 667, 2}, 3, false, nullptr, "Default-Landscape-375w-667h"},
      {{"iPhone", 375, 667, 2}, 4, true, nullptr, "Default-375w-667h"},
      {{"iPhone", 414, 736, 3}, 1, false, nullptr, "Default-414w-736h"},
      {{"iPhone", 375, 812, 3}, 1, false, nullptr, "Default-812h"},
      {{"iPhone", 414, 896, 3}, 4, false, nullptr, "Default-Landscape-414w-896h"},
      {{"iPad", 768, 1024, 2}, 3, false, nullptr, "Default"},
      {{"iPhone", 320, 568, 2}, 1, false, "UILaunchImageFile", "Splash-568h"},
      {{"iPhone", 320, 568, 2}, 1, false, "UILaunchImageFile~iphone", "Splash"},
      {{"iPad", 768, 1024, 2}, 1, false, "UILaunchImageFile~iphone", "Default"},
  };
  for (const Case& c : cases) {
    use(c.screen);
    app->setStatusBarOrientation(c.statusBar);
    PlistValue info = PlistValue::dict();
    if (c.infoKey) info.set(c.infoKey, PlistValue::string("Splash"));
    host::CTAppDescriptor d = descriptor(info);
    d.landscapeImageAbsent = c.landscapeAbsent;
    EXPECT_EQ(ios::launchImageFileBase(d), c.base)
        << c.screen.model << " " << c.screen.height << " status bar " << c.statusBar;
  }
}

TEST_F(LaunchImage, TheScreenImageAndItsScaledVariants) {
  image("Default.png", 0xFF0000FFu);
  image("Default@2x.png", 0xFF00FF00u, 8, 12);
  image("Default-568h@2x.png", 0xFFFF0000u, 8, 12);
  use({"iPhone", 320, 480, 1});
  host::CTAppDescriptor d = descriptor();
  ImagePtr plain = ios::defaultImage(d);
  ASSERT_TRUE(plain);
  EXPECT_EQ(colourOf(plain), 0xFF0000FFu);
  EXPECT_EQ(plain->scale(), 1);

  use({"iPhone", 320, 480, 2});
  ImagePtr doubled = ios::defaultImage(d);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(colourOf(doubled), 0xFF00FF00u);
  EXPECT_EQ(doubled->scale(), 2);
  EXPECT_EQ(doubled->size().width, 4);

  use({"iPhone", 320, 568, 2});
  EXPECT_EQ(colourOf(ios::defaultImage(d)), 0xFFFF0000u);
  // No file of any variant: no image.
  use({"iPhone", 375, 667, 2});
  EXPECT_FALSE(ios::defaultImage(d));
}

TEST_F(LaunchImage, ALandscapeImageLookedForAndMissingMakesThePortraitNamesBeUsed) {
  image("Default-812h@3x.png", 0xFF123456u);
  use({"iPhone", 375, 812, 3});
  app->setStatusBarOrientation(3);
  host::CTAppDescriptor d = descriptor();
  ImagePtr chosen = ios::defaultImage(d);
  EXPECT_TRUE(d.landscapeImageAbsent);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(colourOf(chosen), 0xFF123456u);
  EXPECT_EQ(chosen->scale(), 3);
  EXPECT_EQ(ios::launchImageFileBase(d), "Default-812h");

  // A "Default-Portrait" resource wins on such a screen.
  image("Default-Portrait.png", 0xFF654321u);
  host::CTAppDescriptor fresh = descriptor();
  EXPECT_EQ(colourOf(ios::defaultImage(fresh)), 0xFF654321u);
  EXPECT_FALSE(fresh.landscapeImageAbsent);
}

TEST_F(LaunchImage, TheLargeIPadShowsItsOwnImagesByTheDeviceOrientation) {
  image("IpadPro12inchLandscape.png", 0xFF0000AAu);
  image("IpadPro12inchPortrait.png", 0xFF00AA00u);
  use({"iPad", 1024, 1366, 2});
  PlistValue info = PlistValue::dict();
  info.set("UIInterfaceOrientation", PlistValue::string("UIInterfaceOrientationPortrait"));
  host::CTAppDescriptor d = descriptor(info);
  host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationLandscapeLeft);
  EXPECT_EQ(colourOf(ios::currentLaunchImage(d)), 0xFF0000AAu);
  // Upside down the large-iPad rule answers nothing and the orientation-suffix rule picks the portrait.
  host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationPortraitUpsideDown);
  EXPECT_FALSE(ios::launchImageForIpadPro12inch());
  EXPECT_EQ(colourOf(ios::currentLaunchImage(d)), 0xFF00AA00u);
}

TEST_F(LaunchImage, AnIPadLooksUpItsOrientationSuffixesAndFallsBack) {
  image("Default-Portrait.png", 0xFF111111u);
  image("Default.png", 0xFF222222u);
  use({"iPad", 768, 1024, 1});
  host::CTAppDescriptor d = descriptor();
  int didFallback = -1;
  EXPECT_EQ(colourOf(ios::defaultImageForOrientationSuffix(d, "Portrait", nullptr, true, &didFallback)),
            0xFF111111u);
  EXPECT_EQ(didFallback, 0);
  const std::string portrait = "Portrait";
  EXPECT_EQ(colourOf(ios::defaultImageForOrientationSuffix(d, "Landscape", &portrait, true, &didFallback)),
            0xFF111111u);
  EXPECT_EQ(didFallback, 1);
  EXPECT_EQ(colourOf(ios::defaultImageForOrientationSuffix(d, "Landscape", nullptr, true, &didFallback)),
            0xFF222222u);
  EXPECT_EQ(didFallback, 2);
  EXPECT_FALSE(ios::defaultImageForOrientationSuffix(d, "Landscape", nullptr, false, &didFallback));
  EXPECT_EQ(didFallback, 0);
}

TEST_F(LaunchImage, TurningAnImageMovesEveryPixelAndSwapsTheSidesOfAQuarterTurn) {
  use({"iPhone", 320, 480, 1});
  // 2 x 3 pixels, each its own colour: (x, y) -> 0xFF000000 | y << 8 | x.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 2; x++) pixels.push_back(0xFF000000u | uint32_t(y) << 8 | uint32_t(x));
  const ImagePtr source = std::make_shared<host::ui::Image>(2, 3, 1.0, pixels);
  auto at = [](int x, int y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); };
  struct Case {
    long orientation;
    int width, height;
    // The source pixel each turned pixel shows.
    std::function<uint32_t(int, int)> expected;
  };
  const Case cases[] = {
      {1, 2, 3, [&](int x, int y) { return at(1 - x, 2 - y); }},
      {2, 3, 2, [&](int x, int y) { return at(1 - y, x); }},
      {3, 3, 2, [&](int x, int y) { return at(y, 2 - x); }},
      {4, 2, 3, [&](int x, int y) { return at(1 - x, y); }},
      {5, 2, 3, [&](int x, int y) { return at(x, 2 - y); }},
  };
  for (const Case& c : cases) {
    ImagePtr turned = ios::imageRotatedToOrientation(source, c.orientation);
    ASSERT_TRUE(turned) << c.orientation;
    ASSERT_EQ(turned->pixelWidth(), c.width) << c.orientation;
    ASSERT_EQ(turned->pixelHeight(), c.height) << c.orientation;
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width; x++)
        EXPECT_EQ(turned->pixel(x, y), c.expected(x, y))
            << "orientation " << c.orientation << " at " << x << "," << y;
  }
  EXPECT_EQ(ios::imageRotatedToOrientation(source, 0), source);
  EXPECT_FALSE(ios::imageRotatedToOrientation(source, 8));
}

TEST_F(LaunchImage, FilesThatAreNoImagesGiveNone) {
  files.write("Default.png", std::string("\x89PNG\r\n\x1a\n-not-really", 19));
  EXPECT_FALSE(ios::imageNamed("Default"));
  files.write("Empty.png", std::string());
  EXPECT_FALSE(ios::imageNamed("Empty.png"));
  EXPECT_FALSE(ios::imageNamed(""));
}

TEST_F(LaunchImage, TheControllerFollowsOneRotationAndGivesItsImageAway) {
  image("Default.png", 0xFF336699u);
  use({"iPhone", 320, 480, 1});
  auto window = std::make_shared<host::ui::Window>(host::ui::CGRect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto controller = std::make_shared<ios::CTDefaultImageViewController>();
  window->setRootViewController(controller);
  controller->view();
  ASSERT_TRUE(controller->defaultImageView());
  EXPECT_EQ(colourOf(controller->defaultImageView()->image()), 0xFF336699u);
  EXPECT_TRUE(controller->listeningForRotation());

  // Face up changes nothing; the first rotation is followed; the next is not.
  host::ui::Device::currentDevice().setOrientation(5);
  EXPECT_TRUE(controller->listeningForRotation());
  host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationLandscapeLeft);
  EXPECT_FALSE(controller->listeningForRotation());
  // The device's number is taken as the status bar's as it stands.
  EXPECT_EQ(app->statusBarOrientation(), long{host::ui::kDeviceOrientationLandscapeLeft});
  host::ui::Device::currentDevice().setOrientation(host::ui::kDeviceOrientationPortraitUpsideDown);
  EXPECT_EQ(app->statusBarOrientation(), long{host::ui::kDeviceOrientationLandscapeLeft});

  std::shared_ptr<host::ui::ImageView> detached = controller->detachImageView();
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->superview(), nullptr);
  EXPECT_FALSE(controller->detachImageView());
  controller->stageLoaded();
  EXPECT_TRUE(controller->hasLaunchCompleted());
}

TEST(LaunchImageTurn, TheStageControllersTurnForEachRotationBeforeTheStageShows) {
  EXPECT_EQ(ios::launchImageTurn(3, 1, false), 1);
  EXPECT_EQ(ios::launchImageTurn(1, 2, false), 1);
  EXPECT_EQ(ios::launchImageTurn(1, 3, false), 2);
  EXPECT_EQ(ios::launchImageTurn(1, 4, false), 3);
  EXPECT_EQ(ios::launchImageTurn(1, 1, false), 0);
  const long pad[5][5] = {
      {0, 0, 0, 0, 0}, {0, 0, 1, 2, 3}, {0, 1, 0, 3, 2}, {0, 3, 2, 0, 1}, {0, 2, 3, 1, 0},
  };
  for (long a = 0; a <= 5; a++)
    for (long o = 0; o <= 5; o++)
      EXPECT_EQ(ios::launchImageTurn(a, o, true), a <= 4 && o <= 4 ? pad[a][o] : 0) << a << " to " << o;
}

}  // namespace
