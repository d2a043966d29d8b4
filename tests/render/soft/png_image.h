// PNG files of canvases for golden-image tests: 32-bit pixels stored as RGBA bytes exactly as the canvas
// holds them (premultiplied where the canvas is), so a comparison is byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;  // row-major, top row first
};

bool writePng(const std::string& path, const PngImage& image);
bool readPng(const std::string& path, PngImage* image);

}  // namespace coreplayer
