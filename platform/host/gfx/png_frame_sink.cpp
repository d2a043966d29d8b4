// PNG files through libpng's simplified writer, from the frame's rows as tight RGBA.
#include "platform/host/gfx/png_frame_sink.h"

#include <png.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/log.h"

namespace host::gfx {

PngFrameSink::PngFrameSink(std::string directory, uint64_t every)
    : directory_(std::move(directory)), every_(every == 0 ? 1 : every) {}

std::string PngFrameSink::fileName(uint64_t number) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", number);
  return name;
}

std::string PngFrameSink::pathOf(uint64_t number) const {
  return (std::filesystem::path(directory_) / fileName(number)).string();
}

bool PngFrameSink::deliver(const Frame& frame, uint64_t number) {
  if (number % every_ != 0) return true;
  if (!directoryMade_) {
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) {
      logf(1, "frame directory %s: %s\n", directory_.c_str(), error.message().c_str());
      return false;
    }
    directoryMade_ = true;
  }
  std::vector<uint8_t> rgba;
  frameToRgba(frame, &rgba);
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(frame.width);
  png.height = static_cast<png_uint_32>(frame.height);
  png.format = PNG_FORMAT_RGBA;
  // A run writes many large frames: the writer's fast mode spends far less time compressing each, for files
  // somewhat larger.
  png.flags = PNG_IMAGE_FLAG_FAST;
  const std::string path = pathOf(number);
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    logf(1, "frame file %s: %s\n", path.c_str(), png.message);
    png_image_free(&png);
    return false;
  }
  written_++;
  return true;
}

}  // namespace host::gfx
