// The image drawn upright for an image orientation (0 up, 1 down, 2 left, 3 right, 4 to 7 their mirrored
// forms) into a new image at `scale` pixels per point: orientation 0 is the image itself, above 7 (or a
// scale that is not positive) null; the left and right forms swap width and height. The launch images and
// the picked photos are turned with it.
#pragma once

#include <memory>

#include "platform/host/ui/image.h"

namespace host::ui {

std::shared_ptr<const Image> imageRotatedToOrientation(const std::shared_ptr<const Image>& image,
                                                       long orientation, double scale);

}  // namespace host::ui
