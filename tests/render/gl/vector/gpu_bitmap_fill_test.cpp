// Bitmap fills of shapes read from their records: the renderer's resolver finds the bitmap character in
// the movie, takes its pixels from the player's lookup (as the software fills do) and gives the fill the
// bitmap's texture. Drawn against the software fill of the same pixels within the frame tolerance, with
// goldens; the texture is shared by every fill of one bitmap and comes back after the renderer released its
// textures.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_player.h"
#include "render/gl/vector/gpu_object_cache.h"
#include "render/gl/vector/gpu_shape_reader.h"
#include "render/soft/bitmap_fill.h"
#include "tests/player/movie/bit_writer.h"
#include "tests/player/movie/shape_records.h"
#include "tests/render/gl/renderer/soft_comparison.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

// A 16 x 12 bitmap as premultiplied 32-bit words (its last four columns at alpha 220) or as indexed pixels
// over a palette of the same colours; texels step by 4 levels so that a texel sampled apart stays within the
// flat bound.
struct FillPixels {
  static constexpr int32_t kW = 16, kH = 12;
  explicit FillPixels(bool indexed) {
    for (int32_t y = 0; y < kH; y++) {
      for (int32_t x = 0; x < kW; x++) {
        const uint32_t a = x < 12 ? 255 : 220;
        auto pre = [&](uint32_t c) { return (c * a + 127) / 255; };
        const bool dark = ((x / 4 + y / 4) & 1) != 0;
        words.push_back(a << 24 | pre(uint32_t(60 + 4 * x)) << 16 | pre(uint32_t(50 + 4 * y)) << 8 |
                        pre(dark ? 80u : 120u));
      }
    }
    if (!indexed) {
      bitmap = std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, kW, kH, kW * 4,
                                            reinterpret_cast<const uint8_t*>(words.data()), true);
      return;
    }
    // Every texel its own palette entry (192 of 256).
    std::vector<SRGB> palette(256, 0xFF000000u);
    for (size_t i = 0; i < words.size(); i++) {
      palette[i] = words[i];
      indices.push_back(uint8_t(i));
    }
    bitmap =
        std::make_shared<FillBitmap>(FillBitmap::kIndexed, kW, kH, kW, indices.data(), true, palette.data());
  }
  std::vector<uint32_t> words;
  std::vector<uint8_t> indices;
  std::shared_ptr<FillBitmap> bitmap;
};

// DefineShape data from the style arrays: one bitmap fill of `type` for character `id`, whose matrix scales
// a bitmap pixel to 40 twips (2 pixels) and moves it by (160, 120) twips; a square of that fill from
// (60, 40) twips, 1160 x 860.
std::vector<uint8_t> bitmapSquare(uint8_t type, uint16_t id) {
  std::vector<uint8_t> bytes = {1, type, uint8_t(id), uint8_t(id >> 8)};
  BitWriter w;
  w.put(1, 1).put(24, 5).putSigned(40 << 16, 24).putSigned(40 << 16, 24);
  w.put(0, 1).put(16, 5).putSigned(160, 16).putSigned(120, 16);
  bytes.insert(bytes.end(), w.bytes().begin(), w.bytes().end());
  bytes.push_back(0);  // no line styles
  ShapeRecords(1, 0)
      .style(-1, 1, -1, true, 60, 40)
      .line(1160, 0)
      .line(0, 860)
      .line(-1160, 0)
      .line(0, -860)
      .endInto(&bytes);
  return bytes;
}

class GPUBitmapFills : public testing::SoftComparison {
 protected:
  static constexpr uint16_t kBitmapId = 7;
  static constexpr uint32_t kBackdrop = 0xFF406080;

  void SetUp() override {
    SoftComparison::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    movie = env.movie(&movieHost);
    movie->swfVersion = 10;
    CharacterDef* def = movie->createCharacter(kBitmapId);
    def->kind = kBitmapChar;
    bitmapDef = def;
    reader.setBitmapResolver(renderer->bitmapResolver(
        movie, [this](const CharacterDef* d, const void*) { return d == bitmapDef ? pixels : nullptr; }));
  }

  std::unique_ptr<GPUShapeGroup> read(const std::vector<uint8_t>& bytes) {
    SwfBitParser p;
    p.attach(bytes.data(), 0, int32_t(bytes.size()));
    return reader.readShape(renderer->shapeBuilder(), {&p, 1, false, false}, false, false);
  }
  testing::RgbaFrame drawn(GPUShapeGroup& group) {
    static const float kTwipsToPixels[6] = {0.05f, 0, 0, 0.05f, 0, 0};
    DrawTransform t;
    t.matrix = deviceMatrix(kTwipsToPixels);
    beginGpu(kBackdrop);
    group.draw(renderer, t);
    return endGpu();
  }
  GPUBitmapFill* fillOf(GPUShapeGroup& group) {
    return group.parts().empty() ? nullptr : dynamic_cast<GPUBitmapFill*>(group.parts()[0]->fillStyle(1));
  }

  tarro::testing::RecordingHost movieHost;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* movie = nullptr;
  const CharacterDef* bitmapDef = nullptr;
  std::shared_ptr<FillBitmap> pixels;
  GPUShapeReader reader;
};

struct BitmapFillCase {
  const char* name;
  uint8_t type;  // 0x40 repeat smoothed, 0x41 clipped smoothed, 0x42 repeat, 0x43 clipped
  bool indexed;
};

TEST_F(GPUBitmapFills, ReadFromRecordsMatchTheSoftwareFillWithinTheFrameTolerance) {
  const BitmapFillCase cases[] = {
      {"shape_bitmap_clipped", 0x43, false},
      {"shape_bitmap_repeat_smoothed", 0x40, false},
      {"shape_bitmap_indexed_repeat", 0x42, true},
  };
  const float pixelMatrix[6] = {2, 0, 0, 2, 8, 6};  // the fill's matrix in pixels
  const float square[4] = {3, 2, 61, 45};
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  const FillPixels words(false);
  for (const BitmapFillCase& c : cases) {
    SCOPED_TRACE(c.name);
    FillPixels source(c.indexed);
    pixels = source.bitmap;
    auto group = read(bitmapSquare(c.type, kBitmapId));
    ASSERT_NE(group, nullptr);
    GPUBitmapFill* fill = fillOf(*group);
    ASSERT_NE(fill, nullptr) << "the bitmap was found";
    EXPECT_TRUE(fill->hasTransparency);
    const testing::RgbaFrame gpu = drawn(*group);
    const uint16_t flags =
        uint16_t(((c.type & 1) ? RBitmapData::kClipped : 0) | ((c.type & 2) ? RBitmapData::kNotSmoothed : 0));
    // The software fill of the 32-bit words either way: the indexed texture must hold the same texels.
    const testing::RgbaFrame soft = softFrame(kBackdrop, [&](soft_scene::Scene& s) {
      s.bitmap(words.bitmap, testing::bitmapInverse(pixelMatrix), flags);
      softRect(s, square, identity);
    });
    EXPECT_TRUE(testing::framesMatch(gpu, soft, testing::kFrameTolerance));
    testing::expectGpuGolden(c.name, gpu);
  }
}

TEST_F(GPUBitmapFills, OneTexturePerBitmapThatComesBackAfterARelease) {
  FillPixels source(false);
  pixels = source.bitmap;
  auto first = read(bitmapSquare(0x43, kBitmapId));
  auto second = read(bitmapSquare(0x41, kBitmapId));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(fillOf(*first) && fillOf(*second));
  EXPECT_EQ(fillOf(*first)->source, fillOf(*second)->source) << "one texture for one bitmap";
  EXPECT_TRUE(renderer->isTextureOwnerRegistered(fillOf(*first)->source));

  const testing::RgbaFrame before = drawn(*first);
  renderer->releaseGLResources();
  const testing::RgbaFrame after = drawn(*first);
  EXPECT_TRUE(testing::framesMatch(after, before, {2, 2, 0.5}));
  EXPECT_NE(before.at(20, 20), 0x406080FFu) << "the bitmap drew";

  // The texture lives while a fill holds it; the next bitmap at its address gets a texture of its own.
  GLTextureSource* held = fillOf(*first)->source;
  first.reset();
  second.reset();
  EXPECT_FALSE(renderer->isTextureOwnerRegistered(held));
}

TEST_F(GPUBitmapFills, WithoutABitmapTheFillIsSolidRed) {
  // A character that is no bitmap, and a bitmap whose pixels the lookup cannot give.
  movie->createCharacter(8)->kind = kShapeChar;
  pixels = nullptr;
  for (uint16_t id : {uint16_t(8), kBitmapId, uint16_t(9)}) {
    SCOPED_TRACE(id);
    auto group = read(bitmapSquare(0x41, id));
    ASSERT_NE(group, nullptr);
    auto* solid = dynamic_cast<GPUSolidFill*>(group->parts()[0]->fillStyle(1));
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->color, kGPUMissingBitmapColor);
  }
}

}  // namespace
}  // namespace coreplayer
