// Display-list programs: which keys share a program, the GLSL text that key bits select, the cache's growth
// and its release, what a program that fails to build leaves behind, and a table in which every distinct
// program text the keys can form compiles and links on the software driver at API 2 and API 3.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "render/gl/programs/gpu_blur.h"
#include "render/gl/programs/gpu_displacement.h"
#include "render/gl/programs/gpu_filter.h"
#include "render/gl/programs/gpu_shadow.h"
#include "render/soft/filter_gradient.h"
#include "render/stage3d/glsl_shader_builder.h"
#include "tests/render/gl/renderer/renderer_test_world.h"
#include "tests/render/soft/bitmap_test_util.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

struct Texts {
  std::string vertex, fragment;
  std::vector<std::pair<int32_t, std::string>> attributes;
};

class Programs : public testing::RendererWorld {
 protected:
  Texts textOf(const ProgramKey& key) {
    GlslShaderBuilder b;
    EXPECT_TRUE(renderer->writeProgram(b, key));
    Texts t;
    t.vertex = b.shader(0).declarations + "void main() {\n" + b.shader(0).body + "}";
    t.fragment = b.shader(1).declarations + "void main() {\n" + b.shader(1).body + "}";
    for (const GlslBinding& a : b.attributeBindings()) t.attributes.emplace_back(a.value, a.name);
    return t;
  }
  Texts fill(uint32_t kind, uint32_t features, uint32_t blend = 1, uint32_t gradient = 0,
             uint32_t stroke = 0) {
    return textOf(renderer->fillKey(kind, keyFlags(features, blend, gradient, stroke)));
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  // Lines of `a` not in `b`, and of `b` not in `a`.
  static size_t lineDifference(const std::string& a, const std::string& b) {
    auto lines = [](const std::string& s) {
      std::multiset<std::string> out;
      size_t start = 0;
      for (size_t i; (i = s.find('\n', start)) != std::string::npos; start = i + 1)
        out.insert(s.substr(start, i - start));
      return out;
    };
    auto la = lines(a), lb = lines(b);
    size_t n = 0;
    for (const auto& l : la) n += lb.count(l) == 0;
    for (const auto& l : lb) n += la.count(l) == 0;
    return n;
  }
};

TEST_F(Programs, FillKindsGiveThreeProgramsAndEqualKeysOne) {
  GLCallRecorder r;
  const uint32_t flags = keyFlags(0, 1, 0, 0);
  GlShaderProgram* solid = renderer->useProgram(renderer->fillKey(0, flags));
  GlShaderProgram* bitmap = renderer->useProgram(renderer->fillKey(1, flags));
  GlShaderProgram* gradient = renderer->useProgram(renderer->fillKey(2, flags));
  ASSERT_TRUE(solid && bitmap && gradient);
  EXPECT_EQ((std::set<GlShaderProgram*>{solid, bitmap, gradient}).size(), 3u);
  EXPECT_EQ(r.callsNamed("glLinkProgram").size(), 3u);
  r.clear();
  EXPECT_EQ(renderer->useProgram(renderer->fillKey(1, flags)), bitmap);
  EXPECT_TRUE(r.callsNamed("glLinkProgram").empty());
  EXPECT_EQ(r.callsNamed("glUseProgram").size(), 1u);
  r.clear();
  EXPECT_EQ(renderer->useProgram(renderer->fillKey(1, flags)), bitmap);
  EXPECT_TRUE(r.callsNamed("glUseProgram").empty()) << "already current";
}

TEST_F(Programs, ColourTransformLines) {
  const Texts alpha = fill(1, kKeyAlphaOnlyTransform);
  EXPECT_TRUE(has(alpha.fragment, "  cur_color *= u_alpha_scale;\n"));
  EXPECT_FALSE(has(alpha.fragment, "cur_color.rgb *= cur_color.a;\n"));
  const Texts full = fill(1, kKeyColorTransform);
  EXPECT_TRUE(has(full.fragment,
                  "if ( cur_color.a!=0.0 ) {\n  cur_color.rgb *= 1.0/cur_color.a;\n"
                  "  cur_color = clamp( ((cur_color * u_ct_scale) + u_ct_bias), 0.0, 1.0 );\n}\n"
                  "cur_color.rgb *= cur_color.a;\n"));
  const Texts none = fill(1, 0);
  EXPECT_FALSE(has(none.fragment, "u_ct_scale"));
  EXPECT_FALSE(has(none.fragment, "cur_color.rgb *= cur_color.a;\n"));
  // Gradients and solid fills carry their transform in their colours.
  EXPECT_FALSE(has(fill(2, kKeyColorTransform).fragment, "u_ct_scale"));
}

TEST_F(Programs, BlendModesWithoutFramebufferFetch) {
  const Texts normal = fill(0, 0, 1);
  const Texts invert = fill(0, 0, 10);
  EXPECT_EQ(lineDifference(normal.fragment, invert.fragment), 1u);
  EXPECT_TRUE(has(invert.fragment, "cur_color.rgb = cur_color.aaa;\n"));
  for (uint32_t mode : {2u, 8u, 9u, 11u, 12u}) EXPECT_EQ(fill(0, 0, mode).fragment, normal.fragment) << mode;
  // The modes the table cannot express read the destination's copy, unless the key asks for the table's.
  for (uint32_t mode : {3u, 4u, 5u, 6u, 7u, 13u, 14u}) {
    EXPECT_TRUE(has(fill(0, 0, mode).fragment, "texture2D(u_destination, gl_FragCoord.xy")) << mode;
    EXPECT_EQ(fill(0, kKeyFixedBlend, mode).fragment, normal.fragment) << mode;
  }
  const size_t before = renderer->programCache().size();
  for (uint32_t mode = 1; mode <= 14; mode++)
    renderer->useProgram(renderer->fillKey(0, keyFlags(0, mode, 0, 0)));
  EXPECT_EQ(renderer->programCache().size(), before + 14);
}

// The clip discard is the first line of every family's fragment stage, and only where the key asks.
TEST_F(Programs, TheClipDiscardComesFirst) {
  const std::string discard =
      "void main() {\nif (any(lessThan(gl_FragCoord.xy, u_clipBox.xy)) || "
      "any(greaterThanEqual(gl_FragCoord.xy, u_clipBox.zw))) discard;\n";
  for (uint32_t family : {kFamilySolid, kFamilyBitmap, kFamilyGradient, kFamilyTextureCopy,
                          kFamilyTextureCopyOffset, kFamilyGlyph}) {
    SCOPED_TRACE(family);
    EXPECT_TRUE(has(textOf({family, keyFlags(kKeyClipDiscard, 7, 0, 0), renderer}).fragment, discard));
    EXPECT_FALSE(has(textOf({family, keyFlags(0, 7, 0, 0), renderer}).fragment, "u_clipBox"));
  }
}

TEST_F(Programs, BlendModesWithFramebufferFetchAreText) {
  renderer->setUsesFramebufferFetch(true);
  const char* extension = "#extension GL_NV_shader_framebuffer_fetch : enable\n";
  EXPECT_FALSE(has(fill(0, 0, 0).fragment, extension));
  const Texts beyond = fill(0, 0, 15);
  EXPECT_TRUE(has(beyond.fragment, extension));
  EXPECT_FALSE(has(beyond.fragment, "gl_LastFragColor"));
  EXPECT_TRUE(has(fill(0, 0, 4).fragment,
                  "cur_color = ( gl_LastFragColor + cur_color ) - ( gl_LastFragColor * cur_color );\n"));
  // The fetch extension is not on this driver: the program fails, is deleted, answers none, and the failure
  // stays cached so that the next draw builds nothing.
  GLCallRecorder r;
  EXPECT_EQ(renderer->useProgram(renderer->fillKey(0, keyFlags(0, 4, 0, 0))), nullptr);
  EXPECT_FALSE(r.callsNamed("glCompileShader").empty());
  EXPECT_FALSE(r.callsNamed("glDeleteShader").empty());
  EXPECT_EQ(r.callsNamed("glDeleteProgram").size(), r.callsNamed("glCreateProgram").size());
  r.clear();
  EXPECT_EQ(renderer->useProgram(renderer->fillKey(0, keyFlags(0, 4, 0, 0))), nullptr);
  EXPECT_TRUE(r.calls().empty());
  renderer->setUsesFramebufferFetch(false);
}

TEST_F(Programs, StrokeNormalsAndTextureCoordinates) {
  auto normalAt = [](const Texts& t) {
    for (const auto& [location, name] : t.attributes)
      if (name == "a_normal") return location;
    return -1;
  };
  EXPECT_EQ(normalAt(fill(0, 0, 1, 0, 2)), -1);
  for (uint32_t stroke = 3; stroke <= 6; stroke++) EXPECT_EQ(normalAt(fill(0, 0, 1, 0, stroke)), 1) << stroke;
  EXPECT_TRUE(has(fill(1, 0, 1, 0, 0).vertex, "v_texCoord = (u_textureMatrix * object_pos).xy;\n"));
  for (uint32_t stroke : {2u, 3u, 5u})
    EXPECT_TRUE(has(fill(1, 0, 1, 0, stroke).vertex, "v_texCoord = (u_textureMatrix * world_pos).xy;\n"))
        << stroke;
  EXPECT_TRUE(has(fill(1, kKeyScale9 | kKeyScale9Mapping).vertex,
                  "v_texCoord = ( u_textureMatrix * s9_mapping * world_pos).xy;\n"));
}

TEST_F(Programs, TheCacheDoublesWhenHalfFullAndIsRebuiltAfterARelease) {
  ProgramCache cache;
  EXPECT_EQ(cache.bucketCount(), 16u);
  for (uint32_t i = 0; i < 8; i++) cache.insert(ProgramKey{i, 0, this}, nullptr);
  EXPECT_EQ(cache.bucketCount(), 16u);
  cache.insert(ProgramKey{8, 0, this}, nullptr);
  EXPECT_EQ(cache.bucketCount(), 32u);
  for (uint32_t i = 0; i < 9; i++) EXPECT_NE(cache.lookup(ProgramKey{i, 0, this}), nullptr) << i;
  EXPECT_EQ(cache.lookup(ProgramKey{9, 0, this}), nullptr);
  EXPECT_EQ(cache.lookup(ProgramKey{1, 0, nullptr}), nullptr) << "the owner is part of the key";

  const ProgramKey key = renderer->fillKey(0, keyFlags(0, 1, 0, 0));
  ASSERT_NE(renderer->useProgram(key), nullptr);
  renderer->releaseGLResources();
  EXPECT_EQ(renderer->programCache().size(), 0u);
  EXPECT_EQ(renderer->programCache().bucketCount(), 16u);
  GLCallRecorder r;
  ASSERT_NE(renderer->useProgram(key), nullptr);
  EXPECT_EQ(r.callsNamed("glLinkProgram").size(), 1u);
}

// ---- every program text compiles and links

// The keys of every fill the renderer can be asked for, and the fixed families. Scale-9 applies to fills (not
// expanded strokes, whose tangents need the model transform scale-9 replaces), and projective coordinates to
// plain fills.
std::vector<ProgramKey> everyKey(const void* owner) {
  std::vector<ProgramKey> keys;
  const uint32_t transforms[] = {0, kKeyColorTransform, kKeyAlphaOnlyTransform};
  const uint32_t scale9s[] = {0, kKeyScale9, kKeyScale9 | kKeyScale9Mapping};
  const uint32_t bitmaps[] = {0,
                              kKeyProjective,
                              kKeyProjective | kKeyPerVertexUvt,
                              kKeyProjective | kKeyRepeat,
                              kKeyRepeat,
                              kKeySwapRedBlue,
                              kKeyYuvOpaque,
                              kKeyYuvAlpha,
                              kKeyYuvOpaque | kKeyYuvFullRange,
                              kKeyYuvAlpha | kKeyYuvFullRange};
  for (uint32_t blend = 0; blend <= 14; blend++) {
    for (uint32_t stroke = 0; stroke <= 6; stroke++) {
      for (uint32_t s9 : scale9s) {
        if (s9 && stroke > 3) continue;
        keys.push_back({kFamilySolid, keyFlags(s9, blend, 0, stroke), owner});
        for (uint32_t g = 0; g <= 2; g++)
          for (uint32_t repeat : {0u, kKeyRepeat}) {
            // The repeat wrap only changes the ramp lookup: once per blend mode and scale-9 form.
            if (repeat && stroke != 0) continue;
            keys.push_back({kFamilyGradient, keyFlags(s9 | repeat, blend, g, stroke), owner});
          }
        for (uint32_t t : transforms)
          for (uint32_t bm : bitmaps) {
            if ((bm & kKeyProjective) && (s9 || stroke > 1)) continue;
            keys.push_back({kFamilyBitmap, keyFlags(s9 | t | bm, blend, 0, stroke), owner});
          }
      }
    }
    for (uint32_t t : transforms) {
      keys.push_back({kFamilyTextureCopy, keyFlags(t, blend, 0, 0), owner});
      keys.push_back({kFamilyTextureCopyOffset, keyFlags(t, blend, 0, 0), owner});
    }
    keys.push_back({kFamilyGlyph, keyFlags(0, blend, 0, 0), owner});
    for (uint32_t family : {kFamilySolid, kFamilyBitmap, kFamilyGradient, kFamilyTextureCopy,
                            kFamilyTextureCopyOffset, kFamilyGlyph})
      keys.push_back({family, keyFlags(kKeyClipDiscard, blend, 0, 0), owner});
  }
  return keys;
}

class EveryProgram : public Programs, public ::testing::WithParamInterface<EAGLRenderingAPI> {
 protected:
  void SetUp() override { setUpWith(GetParam()); }
};

TEST_P(EveryProgram, CompilesAndLinks) {
  std::set<std::pair<std::string, std::string>> seen;
  size_t built = 0;
  for (const ProgramKey& key : everyKey(renderer)) {
    GlslShaderBuilder b;
    ASSERT_TRUE(renderer->writeProgram(b, key));
    std::string sources[2];
    for (int i = 0; i < 2; i++)
      sources[i] = b.shader(i).declarations + "void main() {\n" + b.shader(i).body + "}";
    if (!seen.emplace(sources[0], sources[1]).second) continue;
    GlShaderProgram program;
    program.setSources(sources[0], sources[1]);
    EXPECT_TRUE(program.compileAndLinkProgram(b.attributeBindings()))
        << "family " << std::hex << key.family << " flags " << key.flags << ":\n"
        << program.log() << "\n--- vertex\n"
        << sources[0] << "\n--- fragment\n"
        << sources[1];
    built++;
  }
  EXPECT_GT(built, 100u);
}

// Every pass program of the GPU filters, with and without the colour transform on their passes.
TEST_P(EveryProgram, FilterPassesCompileAndLink) {
  testing_bitmaps::Host host;
  SBitmapCore map(&host);
  map.initWithSize(4, 4, true, 0x80808080, false);
  std::vector<std::unique_ptr<BitmapFilterCore>> filters;
  // The displacement map over each channel (with and without a second axis), every mode, and no map.
  for (int32_t mode = 0; mode <= 4; mode++)
    for (auto [x, y] : {std::pair{1, 0}, {2, 8}, {4, 1}, {8, 4}}) {
      auto d = std::make_unique<DisplacementMapFilterCore>();
      d->setMap(&map);
      d->componentX = x;
      d->componentY = y;
      d->scaleX = d->scaleY = 4;
      d->mode = mode;
      filters.push_back(std::move(d));
    }
  filters.push_back(std::make_unique<DisplacementMapFilterCore>());
  filters.push_back(std::make_unique<ColorMatrixFilterCore>());
  for (int32_t n = 0; n < GPUConvolutionFilter::kMaxValues; n++)
    for (int bits = 0; bits < 8; bits++) {
      auto c = std::make_unique<ConvolutionFilterCore>();
      c->resizeMatrix(n == 0 ? 0 : n, n == 0 ? 0 : 1);
      c->matrix.assign(size_t(n), 1.0f);
      c->bias = (bits & 1) ? 3.0f : 0.0f;
      c->clamp = (bits & 2) != 0;
      c->preserveAlpha = (bits & 4) != 0;
      filters.push_back(std::move(c));
    }
  for (double amount : {1.0, 3.0, 5.0, 8.0, 12.0, 40.0})
    for (int32_t quality : {0, 1, 2, 3}) {
      auto b = std::make_unique<BlurFilterCore>();
      b->blurX = amount;
      b->blurY = 2 * amount;
      b->quality = quality;
      filters.push_back(std::move(b));
    }
  // The shadow family over inner, knockout, show-object, bevel and full for every type.
  for (int32_t type : {0, 2, 3, 4, 7})
    for (int bits = 0; bits < 32; bits++) {
      std::unique_ptr<DropShadowFilterCore> d;
      if (type == 0) d = std::make_unique<DropShadowFilterCore>();
      if (type == 2) d = std::make_unique<GlowFilterCore>();
      if (type == 3) d = std::make_unique<BevelFilterCore>();
      if (type == 4 || type == 7) d = std::make_unique<GradientFilterCore>(type == 7);
      d->inner = bits & 1;
      d->knockout = (bits & 2) != 0;
      d->compositeSource = (bits & 4) != 0;
      d->bevel = (bits & 8) != 0;
      d->full = (bits & 16) != 0;
      filters.push_back(std::move(d));
    }
  std::set<std::pair<std::string, std::string>> seen;
  std::set<int32_t> taps;
  for (auto& f : filters) {
    auto object = renderer->createFilter(*f);
    ASSERT_NE(object, nullptr) << f->className();
    auto* g = static_cast<GPUFilter*>(object.get());
    // A small input keeps large radii unhalved (nine taps).
    for (float size : {40.0f, 2.0f}) {
      const int32_t n = g->prepare(1, 1, size, size);
      float current[4] = {0, 0, size, size};
      for (int32_t i = 0; i < n; i++) {
        FilterPass p;
        g->setupPass(i, current, &p);
        for (int transform = 0; transform < 3; transform++) {
          GlslShaderBuilder b;
          g->writePassProgram(b, i, transform != 0, transform == 2, p);
          std::string sources[2];
          for (int k = 0; k < 2; k++)
            sources[k] = b.shader(k).declarations + "void main() {\n" + b.shader(k).body + "}";
          if ((p.programId & 0xFFFF) == 0x107) taps.insert(int32_t(p.programId >> 16));
          if (!seen.emplace(sources[0], sources[1]).second) continue;
          GlShaderProgram program;
          program.setSources(sources[0], sources[1]);
          EXPECT_TRUE(program.compileAndLinkProgram(b.attributeBindings()))
              << f->className() << " pass " << i << " id " << std::hex << p.programId << ":\n"
              << program.log() << "\n--- vertex\n"
              << sources[0] << "\n--- fragment\n"
              << sources[1];
        }
        current[0] = float(p.output.xmin);
        current[1] = float(p.output.ymin);
        current[2] = float(p.output.xmax);
        current[3] = float(p.output.ymax);
      }
    }
  }
  EXPECT_EQ(taps, (std::set<int32_t>{0, 3, 5, 7, 9}));
}

INSTANTIATE_TEST_SUITE_P(APIs, EveryProgram,
                         ::testing::Values(kEAGLRenderingAPIOpenGLES2, kEAGLRenderingAPIOpenGLES3));

}  // namespace
}  // namespace coreplayer
