// Real TrueType fonts (every DejaVu face and Droid Sans Fallback) through the font instance against FreeType
// on the same bytes: unhinted quadratic outlines at 12, 16 and 48 pixels match FreeType's unhinted outline
// point for point within 1/64 pixel with the same advance; grey images of straight and curved glyphs match
// FreeType's rendering; DejaVu Sans's printable ASCII glyphs hinted in plain mode at 12 and 16 pixels agree
// with FreeType's classic interpreter within 1/64 pixel with the same advances (but for the glyphs of the
// allowance list, each within its own distance), and the "X" at 16 pixels does once its delta pairs are
// pushed in ascending order; glyphs render in all three modes without a status code. FreeType is only the
// peer here. The outline comparison takes a spread of each font's glyphs; TT_ALL_GLYPHS=1 in the environment
// takes every glyph (about a minute and a half for all the fonts under the sanitizers).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/outline_path.h"
#include "tests/text/engine/truetype/tt_real_fonts.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace fontengine {
namespace tt_instance_real_fonts_test {

constexpr int32_t kOne = 65536;
// Outline points agree within 1/64 pixel (the two sides round a negative half differently); the implied
// midpoints of quadratics are FreeType's truncated to 1/64,
// ours exact, which adds half of that.
constexpr int64_t kMidpointTolerance = kOne / 64 + kOne / 128;
// A composite's points take one more such unit for each level of component offsets (three in the deepest
// glyphs of these fonts).
constexpr int64_t kCompositeTolerance = 3 * kOne / 64 + kOne / 128;

using Point = fonttest::OutlinePoint;
using Path = fonttest::OutlinePath;

void push(Path* p, char kind, std::initializer_list<const FT_Vector*> points) {
  p->kinds.push_back(kind);
  for (const FT_Vector* v : points) p->points.push_back({int64_t{v->x} << 10, int64_t{v->y} << 10});
}

Path peerPath(FT_Outline* outline) {
  Path p;
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    push(static_cast<Path*>(user), 'M', {to});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    push(static_cast<Path*>(user), 'L', {to});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
    push(static_cast<Path*>(user), 'Q', {c, to});
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; };
  FT_Outline_Decompose(outline, &funcs, &p);
  return p;
}

// FreeType draws a contour of one point as a move and a line of no length; the instance skips it. Both
// sides without such contours, every other record as it stands.
Path normalised(const Path& p) {
  Path out;
  size_t at = 0;
  for (size_t k = 0; k < p.kinds.size(); ++k) {
    const char kind = p.kinds[k];
    const size_t n = kind == 'Q' ? 2 : 1;
    const bool lone = kind == 'M' && k + 1 < p.kinds.size() && p.kinds[k + 1] == 'L' &&
                      (k + 2 == p.kinds.size() || p.kinds[k + 2] == 'M') &&
                      p.points[at].x == p.points[at + 1].x && p.points[at].y == p.points[at + 1].y;
    if (lone) {
      ++k;
      at += 2;
      continue;
    }
    out.kinds.push_back(kind);
    out.points.insert(out.points.end(), p.points.begin() + at, p.points.begin() + at + n);
    at += n;
  }
  return out;
}

// The index of the first point farther apart than the tolerance (-1: none, -2: the records differ).
int firstDifference(const Path& ours, const Path& theirs, int64_t tolerance) {
  if (ours.kinds != theirs.kinds) return -2;
  for (size_t i = 0; i < ours.points.size(); ++i)
    if (std::llabs(ours.points[i].x - theirs.points[i].x) > tolerance ||
        std::llabs(ours.points[i].y - theirs.points[i].y) > tolerance)
      return static_cast<int>(i);
  return -1;
}

bool samePath(const Path& ours, const Path& theirs, int64_t tolerance) {
  return firstDifference(ours, theirs, tolerance) == -1;
}

std::string describe(const Path& ours, const Path& theirs, int64_t tolerance) {
  const int i = firstDifference(ours, theirs, tolerance);
  if (i == -2) return ours.kinds + " against " + theirs.kinds;
  if (i < 0) return "same points";
  return "point " + std::to_string(i) + ": (" + std::to_string(ours.points[i].x) + ", " +
         std::to_string(ours.points[i].y) + ") against (" + std::to_string(theirs.points[i].x) + ", " +
         std::to_string(theirs.points[i].y) + ")";
}

std::vector<uint8_t> readFont(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

// One font per case; every n-th glyph so that a case costs a few seconds under the sanitizers.
struct RealTrueTypeFonts : fonttest::FaceTest, ::testing::WithParamInterface<std::filesystem::path> {
  FT_Library library = nullptr;
  FT_Face peer = nullptr;
  FontInstance* instance = nullptr;
  fonttest::ByteVector fontBytes;
  GlyphOutline outline{};
  GlyphBitmap bitmap{};

  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_UInt classic = TT_INTERPRETER_VERSION_35;
    ASSERT_EQ(FT_Property_Set(library, "truetype", "interpreter-version", &classic), 0);
    fontBytes = readFont(GetParam());
    ASSERT_EQ(FT_New_Memory_Face(library, fontBytes.data(), FT_Long(fontBytes.size()), 0, &peer), 0);
    ASSERT_TRUE(openBytes(fontBytes)) << std::hex << status;
    instance = FontInstance::create(a, &status, face, a, kRenderGrey, 0);
    ASSERT_TRUE(instance) << std::hex << status;
    ASSERT_EQ(instance->kind, FontInstance::kKindTrueType);
    ASSERT_EQ(instance->glyphCount(), uint32_t(peer->num_glyphs));
  }
  void TearDown() override {
    releaseBlock(a, outline.buffer);
    releaseBlock(a, bitmap.buffer);
    FontInstance::destroy(instance);
    if (peer) FT_Done_Face(peer);
    if (library) FT_Done_FreeType(library);
    FaceTest::TearDown();
  }
  bool isComposite(uint32_t g) {
    return FT_Load_Glyph(peer, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) == 0 &&
           peer->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
  }
  uint32_t stride(uint32_t budget) const {
    const uint32_t n = instance ? instance->glyphCount() : 1;
    return std::max<uint32_t>(1, n / budget);
  }
  static FontTransform scale(int32_t pixels) { return {pixels * kOne, 0, 0, pixels * kOne, 0, 0}; }
};

TEST_P(RealTrueTypeFonts, UnhintedOutlinesMatchTheUnhintedPeer) {
  instance->setCurveFormat(&status, kCurveQuadratic);
  for (int32_t size : {12, 16, 48}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(FT_Set_Pixel_Sizes(peer, 0, FT_UInt(size)), 0);
    int mismatches = 0;
    const uint32_t step = getenv("TT_ALL_GLYPHS") ? 1 : stride(size == 16 ? 800 : 300);
    for (uint32_t g = size % step; g < instance->glyphCount(); g += step) {
      EngineError caller = 0;
      instance->glyphOutline(&caller, g, scale(size), &outline);
      ASSERT_EQ(caller, 0u) << "glyph " << g << std::hex << " " << caller;
      const int64_t tolerance = isComposite(g) ? kCompositeTolerance : kMidpointTolerance;
      ASSERT_EQ(FT_Load_Glyph(peer, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      const Path ours = normalised(fonttest::outlinePath(outline));
      const Path theirs = normalised(peerPath(&peer->glyph->outline));
      // FreeType's linear advance is the glyph's own; a composite's component with use-my-metrics gives
      // its advance to the glyph, which FreeType's advance vector keeps (in 26.6).
      const bool sameAdvance =
          std::llabs(outline.advanceX - int64_t{peer->glyph->linearHoriAdvance}) <= kOne / 64 ||
          std::llabs(outline.advanceX - (int64_t{peer->glyph->advance.x} << 10)) <= kOne / 64;
      const bool same = samePath(ours, theirs, tolerance) && sameAdvance;
      if (!same && ++mismatches <= 5)
        ADD_FAILURE() << "glyph " << g << ": " << describe(ours, theirs, tolerance) << ", advance "
                      << outline.advanceX << " against " << peer->glyph->linearHoriAdvance;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_P(RealTrueTypeFonts, UnhintedImagesMatchThePeersRendering) {
  struct Case {
    char32_t c;
    bool straight;
  };
  const Case cases[] = {{U'E', true},  {U'H', true},  {U'L', true},   {U'T', true},
                        {U'o', false}, {U'S', false}, {U'g', false},  {U'@', false},
                        {U'e', false}, {U'&', false}, {U'中', false}, {U'字', false}};
  for (int32_t size : {12, 16, 48}) {
    ASSERT_EQ(FT_Set_Pixel_Sizes(peer, 0, FT_UInt(size)), 0);
    for (const Case& c : cases) {
      const uint32_t g = FontFace::glyphIndex(&status, face, c.c);
      if (g == 0) continue;
      SCOPED_TRACE(std::to_string(size) + " px, glyph " + std::to_string(g));
      EngineError caller = 0;
      instance->renderGlyph(&caller, g, scale(size), &bitmap);
      ASSERT_EQ(caller, 0u) << std::hex << caller;
      ASSERT_EQ(FT_Load_Glyph(peer, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      ASSERT_EQ(FT_Render_Glyph(peer->glyph, FT_RENDER_MODE_NORMAL), 0);
      // The peer's box is its outline's control box, ours the box of what the scan converter covers; they
      // may differ by an empty column or row, so every pixel of both boxes is compared.
      const FT_Bitmap& theirs = peer->glyph->bitmap;
      const int32_t theirLeft = peer->glyph->bitmap_left, theirTop = peer->glyph->bitmap_top;
      const int32_t left = std::min(bitmap.left, theirLeft);
      const int32_t right = std::max(bitmap.left + bitmap.width, theirLeft + int32_t(theirs.width));
      const int32_t bottom = std::min(bitmap.bottom, theirTop - int32_t(theirs.rows));
      const int32_t top = std::max(bitmap.bottom + bitmap.height, theirTop);
      EXPECT_LE(right - left, int32_t(theirs.width) + 1);
      EXPECT_LE(top - bottom, int32_t(theirs.rows) + 1);
      int64_t worst = 0, difference = 0, ours = 0, peerInk = 0;
      for (int32_t y = bottom; y < top; ++y) {
        for (int32_t x = left; x < right; ++x) {
          const int32_t ox = x - bitmap.left, oy = y - bitmap.bottom;
          const int32_t tx = x - theirLeft, ty = theirTop - 1 - y;
          const int32_t p = ox >= 0 && ox < bitmap.width && oy >= 0 && oy < bitmap.height
                                ? bitmap.buffer[oy * bitmap.rowBytes + ox]
                                : 0;
          const int32_t q = tx >= 0 && tx < int32_t(theirs.width) && ty >= 0 && ty < int32_t(theirs.rows)
                                ? theirs.buffer[ty * theirs.pitch + tx]
                                : 0;
          worst = std::max<int64_t>(worst, std::abs(p - q));
          difference += std::abs(p - q);
          ours += p;
          peerInk += q;
        }
      }
      const int64_t area = int64_t{right - left} * (top - bottom);
      // Upright straight glyphs: within 5 per pixel (a half rounded the other way moves an edge by 1/64
      // pixel, 4 of 255, and one more for the coverage's own rounding). Curves: the scan converter flattens a
      // curve into lines within 150/256 of a pixel of its control polygon's thirds, which FreeType's conic
      // splitting does more finely; at 48 pixels that is within 3 on average and 2 % of the ink, while the
      // small curves of 12 and 16 pixels (the counter of an o, an @) come within 7 on average and 7 %.
      const std::string file = GetParam().filename().string();
      const bool upright =
          file.find("Oblique") == std::string::npos && file.find("Italic") == std::string::npos;
      const int64_t average = size >= 48 ? 3 : 7, percent = size >= 48 ? 2 : 7;
      if (c.straight && upright) {
        EXPECT_LE(worst, 5);
      } else {
        EXPECT_LE(difference, average * area);
        EXPECT_LE(std::llabs(ours - peerInk) * 100, percent * peerInk);
      }
    }
  }
}

TEST_P(RealTrueTypeFonts, GlyphsRenderInEveryModeWithinTheBudgets) {
  // The glyphs taken cycle through the three modes, hinted, every other pair of them with darkening.
  uint32_t n = 0;
  const uint32_t step = stride(300);
  for (uint32_t g = 0; g < instance->glyphCount(); g += step, ++n) {
    instance->setRenderMode(&status, static_cast<int32_t>(n % 3));
    instance->setRenderFlags(&status, kRenderHinting | (n & 2 ? kRenderStemDarkening : 0));
    EngineError caller = 0;
    instance->renderGlyph(&caller, g, scale(n & 4 ? 16 : 12), &bitmap);
    ASSERT_EQ(caller, 0u) << "glyph " << g << std::hex << " " << caller;
    // A glyph program that fails (DejaVu Sans's glyphs 350 at 12 pixels and 530 at 16, which FreeType's
    // pedantic mode fails too) draws the glyph unhinted; the font's own programs never fail.
    EXPECT_EQ(instance->tt->options.resultFlags & kTtFlagSetupProgramError, 0u) << "glyph " << g;
  }
}

// DejaVu Sans's glyphs whose plain hinting lands farther than 1/64 pixel from the classic interpreter's, by
// size, with the largest distance allowed between two outline points (in 1/64 pixel) and the reason. Every
// other printable ASCII glyph agrees within 1/64 pixel (its points are scaled with a negative half rounded up
// where FreeType rounds it away from zero, which the instructions carry on) and has the same advance. Two
// rules of this engine, which FreeType does otherwise, account for every entry:
// - Slanted projection: the engine projects (dx, dy) on a slanted vector as the sum of the two products each
//   rounded to 1/64 pixel, FreeType rounds the exact sum once. A MIRP on a diagonal stroke then measures the
//   current distance one unit away (-65 against -64 in the "v" at 12 pixels), rounds to the same grid
//   distance and moves the point by that unit along a slanted freedom vector: up to 2/64 on an axis, twice
//   that where two such MIRPs move the same point.
// - Delta order: DELTAP takes its pairs from the deepest up, expects them in ascending size order and stops
// at
//   the first pair for a larger size. The "X" pushes its pair for 17 pixels (point 0) below the one for 16
//   pixels (point 10), so at 16 pixels the engine applies neither, while FreeType applies every matching pair
//   and moves point 10 a pixel to the right; IUP carries the move on to the points beside it.
struct Allowance {
  int32_t size;
  char c;
  int32_t units;  // 1/64 pixel
  const char* reason;
};
const Allowance kHintingAllowances[] = {
    {12, '&', 2, "slanted projection: the diagonal join of the tail"},
    {12, '>', 2, "slanted projection: the apex between the slanted stem edges"},
    {12, 'M', 2, "slanted projection: the middle vertex"},
    {12, 'W', 2, "slanted projection: an inner vertex"},
    {12, 's', 2, "slanted projection: the spine's diagonal, carried on by IUP"},
    {12, 'v', 4, "slanted projection: the bottom vertex (point 2), moved by two MIRPs"},
    {12, 'w', 4, "slanted projection: the bottom vertices, each moved by two MIRPs"},
    {16, '&', 2, "slanted projection: the diagonal join of the tail"},
    {16, '4', 4, "slanted projection: the diagonal's top point (points 0 and 3)"},
    {16, 'W', 2, "slanted projection: an inner vertex"},
    {16, 'X', 64, "delta order: point 10 is not moved by the pair for 16 pixels"},
};

const Allowance* allowance(int32_t size, char c) {
  for (const Allowance& a : kHintingAllowances)
    if (a.size == size && a.c == c) return &a;
  return nullptr;
}

// The largest distance on one axis between the two sides' points (-1: the records differ).
int64_t largestDifference(const Path& ours, const Path& theirs) {
  if (ours.kinds != theirs.kinds) return -1;
  int64_t worst = 0;
  for (size_t i = 0; i < ours.points.size(); ++i)
    worst = std::max<int64_t>({worst, std::llabs(ours.points[i].x - theirs.points[i].x),
                               std::llabs(ours.points[i].y - theirs.points[i].y)});
  return worst;
}

struct PlainHinting : RealTrueTypeFonts {
  void SetUp() override {
    RealTrueTypeFonts::SetUp();
    if (HasFatalFailure()) return;
    instance->setRenderMode(&status, kRenderMono);
    instance->setRenderFlags(&status, kRenderHinting);
    instance->setCurveFormat(&status, kCurveQuadratic);
  }
  // The largest point distance between the two sides' hinted outlines of c (-1: the records or the
  // advances differ).
  int64_t difference(char c, int32_t size) {
    const uint32_t g = FontFace::glyphIndex(&status, face, static_cast<uint32_t>(c));
    EngineError caller = 0;
    instance->glyphOutline(&caller, g, scale(size), &outline);
    EXPECT_EQ(caller, 0u) << c << std::hex << " " << caller;
    EXPECT_EQ(FT_Set_Pixel_Sizes(peer, 0, FT_UInt(size)), 0);
    EXPECT_EQ(FT_Load_Glyph(peer, g, FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP), 0);
    if (outline.advanceX != int64_t{peer->glyph->advance.x} << 10) return -1;
    return largestDifference(normalised(fonttest::outlinePath(outline)),
                             normalised(peerPath(&peer->glyph->outline)));
  }
};

TEST_P(PlainHinting, MatchesTheClassicInterpreterButForTheAllowances) {
  for (int32_t size : {12, 16}) {
    std::string differing, withinAllowance;
    for (char c = ' '; c <= '~'; ++c) {
      const int64_t d = difference(c, size);
      const Allowance* allowed = allowance(size, c);
      // An allowed glyph keeps its records and advance and stays within its distance.
      const int64_t limit = allowed ? allowed->units * kOne / 64 + kOne / 128 : kMidpointTolerance;
      if (d < 0 || d > limit) differing.push_back(c);
      if (allowed && d >= 0 && d <= kMidpointTolerance) withinAllowance.push_back(c);
    }
    EXPECT_EQ(differing, "") << size << " px";
    // An allowance that no longer differs goes off the list.
    EXPECT_EQ(withinAllowance, "") << size << " px";
  }
}

// With its delta pairs pushed in ascending size order, the "X" at 16 pixels agrees with the classic
// interpreter: the delta order is the whole of its difference.
TEST_P(PlainHinting, AscendingDeltaPairsBringTheXOntoTheClassicInterpreter) {
  // PUSHB[4] 0x80 0 0x7F 10 2, DELTAP1: the pair for 17 pixels (point 0) below the one for 16 (point 10).
  const std::vector<uint8_t> descending = {0xB4, 0x80, 0x00, 0x7F, 0x0A, 0x02, 0x5D};
  const std::vector<uint8_t> ascending = {0xB4, 0x7F, 0x0A, 0x80, 0x00, 0x02, 0x5D};
  const auto at = std::search(fontBytes.begin(), fontBytes.end(), descending.begin(), descending.end());
  ASSERT_NE(at, fontBytes.end());
  ASSERT_EQ(std::search(at + 1, fontBytes.end(), descending.begin(), descending.end()), fontBytes.end());
  EXPECT_GT(difference('X', 16), kMidpointTolerance);

  fonttest::ByteVector swapped = fontBytes;
  std::copy(ascending.begin(), ascending.end(), swapped.begin() + (at - fontBytes.begin()));
  FontInstance::destroy(instance);
  instance = nullptr;
  FT_Done_Face(peer);
  peer = nullptr;
  fontBytes = swapped;
  ASSERT_EQ(FT_New_Memory_Face(library, fontBytes.data(), FT_Long(fontBytes.size()), 0, &peer), 0);
  ASSERT_TRUE(openBytes(fontBytes)) << std::hex << status;
  instance = FontInstance::create(a, &status, face, a, kRenderGrey, 0);
  ASSERT_TRUE(instance) << std::hex << status;
  instance->setRenderMode(&status, kRenderMono);
  instance->setRenderFlags(&status, kRenderHinting);
  instance->setCurveFormat(&status, kCurveQuadratic);
  const int64_t d = difference('X', 16);
  EXPECT_GE(d, 0);
  EXPECT_LE(d, kMidpointTolerance);
}

std::string fontName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
  std::string name = info.param.stem().string();
  name.erase(std::remove_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }),
             name.end());
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealTrueTypeFonts, ::testing::ValuesIn(tttest::realTrueTypeFonts()),
                         fontName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealTrueTypeFonts);
// The allowances are pinned for DejaVu Sans.
std::vector<std::filesystem::path> dejaVuSans() {
  std::vector<std::filesystem::path> fonts = tttest::realTrueTypeFonts();
  std::erase_if(fonts, [](const std::filesystem::path& p) { return p.filename() != "DejaVuSans.ttf"; });
  return fonts;
}

INSTANTIATE_TEST_SUITE_P(Fonts, PlainHinting, ::testing::ValuesIn(dejaVuSans()), fontName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlainHinting);

}  // namespace tt_instance_real_fonts_test
}  // namespace fontengine
