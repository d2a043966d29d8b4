// The launch image: which image file of the main bundle the window shows until the stage has loaded, for
// the device, its screen, its scale and the orientations involved, and the images' own reading and turning.
// The choosing functions are the descriptor's launch-image operations; they read the device, the main
// screen, the shared application's status bar and the main bundle, and may set the descriptor's
// `landscapeImageAbsent` (once set it stays set).
#pragma once

#include <memory>
#include <string>

#include "platform/host/ui/image.h"

namespace host {
class CTAppDescriptor;
}

namespace ios {

using ImagePtr = std::shared_ptr<const host::ui::Image>;

// An image file of the main bundle by name, as the platform finds one: a name without an extension is a
// ".png"; the variants for the screen's scale ("@3x", "@2x", from the screen's scale down) and for the
// device ("~iphone", "~ipad") are tried before the plain name, and a name that carries its "@Nx" keeps that
// scale. Null when no variant exists or none decodes.
ImagePtr imageNamed(const std::string& name);
// The PNG file's pixels at `scale`; null when the bytes are no image.
ImagePtr imageFromFile(const std::string& path, double scale);

// host::ui::imageRotatedToOrientation at the stage's scale. As rotation codes: 0 unchanged, 1 half a turn,
// 2 and 3 a quarter turn one way or the other.
ImagePtr imageRotatedToOrientation(const ImagePtr& image, long orientation);

// The descriptor's launch-image operations.
// "ipad", "iphone", "ipod" for the three device models, otherwise the model in lower case.
std::string deviceModelSuffix();
// The base name of the launch image files for this device and screen.
std::string launchImageFileBase(const host::CTAppDescriptor& descriptor);
// The image for the screen.
ImagePtr defaultImage(host::CTAppDescriptor& descriptor);
// base + "-" + suffix, with the large iPads' own names and the fallbacks; *didFallback is 1 when the
// fallback suffix was used, 2 when the screen image was.
ImagePtr defaultImageForOrientationSuffix(host::CTAppDescriptor& descriptor, const std::string& suffix,
                                          const std::string* fallback, bool doFallback, int* didFallback);
ImagePtr launchImageForIpadPro12inch();
ImagePtr launchImageForDescriptorOrientation(host::CTAppDescriptor& descriptor);
ImagePtr defaultImageForDeviceOrientation(host::CTAppDescriptor& descriptor, long deviceOrientation);
// The image shown at launch.
ImagePtr currentLaunchImage(host::CTAppDescriptor& descriptor);

}  // namespace ios
