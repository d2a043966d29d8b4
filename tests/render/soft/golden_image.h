// The golden-image check of the drawing tests: a picture against its PNG file, pixel for pixel. With
// TARRO_UPDATE_GOLDEN set in the environment the file is first written from the picture (review the new
// image before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "tests/render/soft/png_image.h"

namespace coreplayer {

inline void expectMatchesGolden(const std::string& path, const PngImage& got) {
  if (std::getenv("TARRO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(writePng(path, got)) << path;
  }
  PngImage want;
  ASSERT_TRUE(readPng(path, &want)) << path;
  ASSERT_EQ(want.width, got.width) << path;
  ASSERT_EQ(want.height, got.height) << path;
  size_t diff = 0;
  for (size_t i = 0; i < got.argb.size(); i++) diff += got.argb[i] != want.argb[i];
  EXPECT_EQ(diff, 0u) << path << ": pixels that differ";
}

}  // namespace coreplayer
