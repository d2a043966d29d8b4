// The launch image's choice follows the device model, the longer side L of the main screen in points, the
// screen's native scale and the orientations; its images are the bundle's PNG files, read with the player's
// decoder.
#include "platform/ios/app/launch_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "media/codecs/bitmap_bits.h"
#include "media/codecs/png_decoder.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/settings/app_descriptor.h"
#include "platform/host/settings/bundle.h"
#include "platform/host/ui/application.h"
#include "platform/host/ui/device.h"
#include "platform/host/ui/image_orientation.h"
#include "platform/host/ui/screen.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/view/system_version.h"

namespace ios {

namespace {

// Launch images are screen-sized: a file past this is refused before it is read.
constexpr uintmax_t kLargestImageFile = 64u << 20;

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The integer part of the longer side of the main screen, in points.
int longerSide() {
  const host::ui::CGRect bounds = host::ui::Screen::mainScreen().bounds();
  return int(std::max(bounds.size.width, bounds.size.height));
}

long statusBarOrientation() {
  host::ui::Application* app = host::ui::Application::sharedApplication();
  return app ? app->statusBarOrientation() : long{host::ui::kInterfaceOrientationPortrait};
}

long deviceOrientation() {
  return host::ui::Device::currentDevice().orientation();
}

bool belowIOS8() {
  return compareSystemVersion("8.0") < 0;
}

bool isLandscapeSuffix(const std::string& suffix) {
  return suffix == "LandscapeLeft" || suffix == "LandscapeRight" || suffix == "Landscape";
}

}  // namespace

ImagePtr imageFromFile(const std::string& path, double scale) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kLargestImageFile) return nullptr;
  host::CTFileManager files;
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (!files.readEntireFile(path, &bytes, &length)) return nullptr;
  coreplayer::BitmapBits bits;
  coreplayer::PngDecoder decoder(bytes.data(), length, &bits, nullptr);
  if (!decoder.readHeader() || !decoder.decode() || !bits.hasPixels()) return nullptr;
  const int32_t w = bits.getWidth(), h = bits.getHeight();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; y++) {
    const uint8_t* row = bits.pixels() + size_t(y) * size_t(bits.rowBytes());
    std::copy_n(reinterpret_cast<const uint32_t*>(row), size_t(w), pixels.data() + size_t(y) * size_t(w));
  }
  return std::make_shared<host::ui::Image>(w, h, scale, std::move(pixels),
                                           std::filesystem::path(path).filename().string());
}

ImagePtr imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string(".png");
  const std::string device =
      host::ui::Device::currentDevice().model() == "iPad" ? std::string("~ipad") : std::string("~iphone");
  const host::Bundle& bundle = host::Bundle::main();
  auto tryScale = [&](const std::string& base, double scale) -> ImagePtr {
    for (const std::string& file : {base + device + extension, base + extension}) {
      const std::string path = bundle.resourcePath(file);
      if (fileExists(path)) return imageFromFile(path, scale);
    }
    return nullptr;
  };
  // A name that says its scale keeps it.
  if (stem.size() > 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x' &&
      (stem[stem.size() - 2] == '2' || stem[stem.size() - 2] == '3')) {
    return tryScale(stem, stem[stem.size() - 2] - '0');
  }
  const int screenScale = std::clamp(int(std::lround(host::ui::Screen::mainScreen().scale())), 1, 3);
  for (int scale = screenScale; scale >= 1; scale--) {
    if (ImagePtr image = tryScale(scale > 1 ? stem + "@" + std::to_string(scale) + "x" : stem, scale)) {
      return image;
    }
  }
  return nullptr;
}

ImagePtr imageRotatedToOrientation(const ImagePtr& image, long orientation) {
  return host::ui::imageRotatedToOrientation(image, orientation, CTUtilities::scale());
}

std::string deviceModelSuffix() {
  const std::string model = host::ui::Device::currentDevice().model();
  if (model == "iPad") return "ipad";
  if (model == "iPhone") return "iphone";
  if (model == "iPod Touch") return "ipod";
  std::string lower = model;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

std::string launchImageFileBase(const host::CTAppDescriptor& descriptor) {
  const std::string s = deviceModelSuffix();
  const host::Bundle& bundle = descriptor.bundle();
  if (const host::PlistValue* v = bundle.infoValue("UILaunchImageFile~" + s); v && v->isString()) {
    return *v->asString();
  }
  const host::PlistValue* file = bundle.infoValue("UILaunchImageFile");
  const std::string base = file && file->isString() ? *file->asString() : std::string("Default");
  const int l = longerSide();
  const bool phone = startsWith(s, "iphone");
  if ((phone || startsWith(s, "ipod")) && l == 568) return base + "-568h";
  const long bar = statusBarOrientation();
  const std::string name =
      (bar == 3 || bar == 4) && !descriptor.landscapeImageAbsent ? std::string("Default-Landscape") : base;
  if (phone && l == 667) return name + "-375w-667h";
  if (phone && l == 736) return name + "-414w-736h";
  if (phone && l == 812) return name + "-812h";
  if (phone && l == 896) return name + "-414w-896h";
  return base;
}

ImagePtr defaultImage(host::CTAppDescriptor& descriptor) {
  const int l = longerSide();
  const host::Bundle& bundle = host::Bundle::main();
  if (host::ui::Screen::mainScreen().nativeScale() > 2.1) {
    if (l == 736 || l == 812 || l == 896) {
      if (fileExists(bundle.resourcePath("Default-Portrait.png"))) return imageNamed("Default-Portrait.png");
      if (fileExists(bundle.resourcePath("Default-Portrait@2x.png"))) {
        return imageNamed("Default-Portrait@2x.png");
      }
      if (ImagePtr image = imageNamed(launchImageFileBase(descriptor) + "@3x.png")) return image;
      descriptor.landscapeImageAbsent = true;
      return imageNamed(launchImageFileBase(descriptor) + "@3x.png");
    }
    return imageNamed(launchImageFileBase(descriptor) + ".png");
  }
  if (l == 896) {
    const long bar = statusBarOrientation();
    const bool landscape = (bar == 3 || bar == 4) && !descriptor.landscapeImageAbsent;
    return imageNamed(std::string(landscape ? "Default-Landscape" : "Default") + "-896h@2x.png");
  }
  return imageNamed(launchImageFileBase(descriptor) + ".png");
}

ImagePtr defaultImageForOrientationSuffix(host::CTAppDescriptor& descriptor, const std::string& suffix,
                                          const std::string* fallback, bool doFallback, int* didFallback) {
  *didFallback = 0;
  const std::string base = launchImageFileBase(descriptor);
  ImagePtr image = imageNamed(base + "-" + suffix + ".png");
  const bool landscape = isLandscapeSuffix(suffix);
  switch (longerSide()) {
    case 1112:
      return imageNamed(landscape ? "Default-Landscape-1112h@2x.png" : "Default-Portrait-1112h@2x.png");
    case 1194:
      return imageNamed(landscape ? "Default-Landscape-1194h@2x.png" : "Default-Portrait-1194h@2x.png");
    case 1366:
      return imageNamed(landscape ? "IpadPro12inchLandscape.png" : "IpadPro12inchPortrait.png");
    default:
      break;
  }
  if (image || !doFallback) return image;
  if (!fallback) {
    *didFallback = 2;
    return defaultImage(descriptor);
  }
  *didFallback = 1;
  return imageNamed(base + "-" + *fallback + ".png");
}

ImagePtr launchImageForIpadPro12inch() {
  switch (deviceOrientation()) {
    case 0:
    case 1:
      return imageNamed("IpadPro12inchPortrait.png");
    case 3:
    case 4:
      return imageNamed("IpadPro12inchLandscape.png");
    default:
      return nullptr;
  }
}

ImagePtr launchImageForDescriptorOrientation(host::CTAppDescriptor& descriptor) {
  const host::PlistValue* v = descriptor.bundle().infoValue("UIInterfaceOrientation");
  if (!v) return nullptr;
  std::string suffix = v->isString() ? *v->asString() : std::string();
  static const std::string kPrefix = "UIInterfaceOrientation";
  for (size_t at; (at = suffix.find(kPrefix)) != std::string::npos;) suffix.erase(at, kPrefix.size());
  int didFallback = 0;
  ImagePtr image = defaultImageForOrientationSuffix(descriptor, suffix, nullptr, false, &didFallback);
  if (!image) return nullptr;
  return descriptor.wantsLandscape() ? imageRotatedToOrientation(image, 3) : image;
}

ImagePtr defaultImageForDeviceOrientation(host::CTAppDescriptor& descriptor, long o) {
  if (startsWith(deviceModelSuffix(), "ipad")) {
    const bool landscape = o == 3 || o == 4;
    const std::string landscapeName = "Landscape";
    int didFallback = 0;
    ImagePtr image =
        defaultImageForOrientationSuffix(descriptor, landscape ? "Landscape" : "Portrait",
                                         landscape ? &landscapeName : nullptr, true, &didFallback);
    long turn = landscape ? 2 : 0;
    const long device = deviceOrientation();
    if (device != 1 && didFallback == 2) turn = device >= 2 && device <= 4 ? device - 1 : 0;
    return belowIOS8() ? imageRotatedToOrientation(image, turn) : image;
  }
  ImagePtr image = defaultImage(descriptor);
  if (belowIOS8()) return image;
  const int l = longerSide();
  if (l == 667 || l == 736 || l == 812) {
    if (o == 2) return imageRotatedToOrientation(image, 1);
    if ((o == 3 || o == 4) && descriptor.landscapeImageAbsent) return imageRotatedToOrientation(image, 2);
    return image;
  }
  return imageRotatedToOrientation(image, descriptor.wantsLandscape() ? 2 : 0);
}

ImagePtr currentLaunchImage(host::CTAppDescriptor& descriptor) {
  if (!startsWith(deviceModelSuffix(), "ipad")) return defaultImage(descriptor);
  ImagePtr image =
      longerSide() == 1366 ? launchImageForIpadPro12inch() : launchImageForDescriptorOrientation(descriptor);
  if (image) return image;
  if (descriptor.autoOrients()) {
    if (ImagePtr byDevice = defaultImageForDeviceOrientation(descriptor, deviceOrientation()))
      return byDevice;
  }
  const bool landscape = descriptor.wantsLandscape();
  int didFallback = 0;
  image = defaultImageForOrientationSuffix(descriptor, landscape ? "Landscape" : "Portrait", nullptr, true,
                                           &didFallback);
  return imageRotatedToOrientation(image, landscape && deviceOrientation() == 1 ? 3 : 0);
}

}  // namespace ios
