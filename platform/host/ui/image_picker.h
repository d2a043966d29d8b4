// The system's image picker and photo album as this platform has them. Presenting shows nothing: the answer
// comes, on a later turn of the run loop, from what is installed for the picker's source. By default there is
// no camera to take a picture with (the camera source exists only while a capture device is installed) and
// the photo library picker answers as a cancel; tests install the image the user picks, with its orientation.
// The photo library's permission is "denied" until something grants it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/capture/capture_device.h"
#include "platform/host/ui/image.h"

namespace host::ui {

enum class PickerSource { kCamera, kPhotoLibrary };

// What the user picked: the image as stored, and the orientation it is to be shown in (0 up, 1 down,
// 2 left, 3 right, 4 to 7 their mirrored forms).
struct PickedImage {
  std::shared_ptr<const Image> image;
  long orientation = 0;
};

// How a picker is shown: full screen, or (on a tablet) in a popover of the given size pointing at a
// rectangle.
struct PickerPresentation {
  bool customized = false;
  double width = 0, height = 0;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

class ImagePicker {
 public:
  // The camera while a capture device is installed; the photo library always.
  static bool sourceAvailable(PickerSource source);
  // On the next run-loop turn `done` gets the installed pick for the source (taken, so the next
  // presentation cancels unless another is installed), or nothing: the user cancelled.
  static void present(PickerSource source, std::function<void(std::optional<PickedImage>)> done,
                      const PickerPresentation& presentation = {});
  // The presentation of the last picker shown.
  static PickerPresentation lastPresentation();
  static void installPick(PickerSource source, PickedImage pick);
  // Drops the installed picks and sets the photo library's permission back to "denied".
  static void reset();
};

// The device's photo album. This platform has none, so nothing is saved to it or picked from it. Tests
// install one over a directory: saved pictures become JPEG files there, and the memory free for a save is
// the system's available memory, or a limit the test sets.
class PhotoLibrary {
 public:
  static bool installed();
  static void install(const std::string& directory, std::optional<uint64_t> freeMemoryLimit = std::nullopt);
  static void uninstall();
  // Bytes of memory free for a save; nothing when that cannot be read.
  static std::optional<uint64_t> freeMemory();
  // A new JPEG file in the directory; false when it could not be written (or no library is installed).
  static bool save(const std::vector<uint8_t>& jpeg);
};

host::CameraPermission photoLibraryPermission();
void setPhotoLibraryPermission(host::CameraPermission permission);

}  // namespace host::ui
