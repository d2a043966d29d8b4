// The image picker's installed answers, handed out on the run loop.
#include "platform/host/ui/image_picker.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/host/runloop/run_loop.h"

namespace host::ui {

namespace {

struct Picks {
  std::mutex lock;
  std::optional<PickedImage> camera, library;
  PickerPresentation last;
  std::optional<PickedImage>& of(PickerSource source) {
    return source == PickerSource::kCamera ? camera : library;
  }
};

Picks& picks() {
  static Picks p;
  return p;
}

std::atomic<host::CameraPermission> gLibraryPermission{host::CameraPermission::kDenied};

}  // namespace

bool ImagePicker::sourceAvailable(PickerSource source) {
  return source == PickerSource::kPhotoLibrary || !host::CaptureDevices::list().empty();
}

void ImagePicker::present(PickerSource source, std::function<void(std::optional<PickedImage>)> done,
                          const PickerPresentation& presentation) {
  std::optional<PickedImage> pick;
  {
    std::lock_guard<std::mutex> guard(picks().lock);
    pick.swap(picks().of(source));
    picks().last = presentation;
  }
  host::RunLoop::current().post([done = std::move(done), pick = std::move(pick)] { done(pick); });
}

PickerPresentation ImagePicker::lastPresentation() {
  std::lock_guard<std::mutex> guard(picks().lock);
  return picks().last;
}

void ImagePicker::installPick(PickerSource source, PickedImage pick) {
  std::lock_guard<std::mutex> guard(picks().lock);
  picks().of(source) = std::move(pick);
}

void ImagePicker::reset() {
  {
    std::lock_guard<std::mutex> guard(picks().lock);
    picks().camera.reset();
    picks().library.reset();
    picks().last = {};
  }
  setPhotoLibraryPermission(host::CameraPermission::kDenied);
}

namespace {

struct Library {
  std::mutex lock;
  bool installed = false;
  std::filesystem::path directory;
  std::optional<uint64_t> limit;
  uint64_t saved = 0;
};

Library& library() {
  static Library l;
  return l;
}

}  // namespace

bool PhotoLibrary::installed() {
  std::lock_guard<std::mutex> guard(library().lock);
  return library().installed;
}

void PhotoLibrary::install(const std::string& directory, std::optional<uint64_t> freeMemoryLimit) {
  std::lock_guard<std::mutex> guard(library().lock);
  library().installed = true;
  library().directory = directory;
  library().limit = freeMemoryLimit;
}

void PhotoLibrary::uninstall() {
  std::lock_guard<std::mutex> guard(library().lock);
  library().installed = false;
  library().directory.clear();
  library().limit.reset();
}

std::optional<uint64_t> PhotoLibrary::freeMemory() {
  {
    std::lock_guard<std::mutex> guard(library().lock);
    if (library().limit) return library().limit;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize <= 0) return std::nullopt;
  return uint64_t(pages) * uint64_t(pageSize);
}

bool PhotoLibrary::save(const std::vector<uint8_t>& jpeg) {
  std::lock_guard<std::mutex> guard(library().lock);
  if (!library().installed) return false;
  const std::filesystem::path file =
      library().directory / ("IMG_" + std::to_string(++library().saved) + ".JPG");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  return bool(out.flush());
}

host::CameraPermission photoLibraryPermission() {
  return gLibraryPermission.load();
}

void setPhotoLibraryPermission(host::CameraPermission permission) {
  gLibraryPermission.store(permission);
}

}  // namespace host::ui
