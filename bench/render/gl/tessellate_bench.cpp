// Fill tessellation in shapes per second: the GPU shape's sweep and triangulation (edges recorded, swept,
// flattened and triangulated) against GLU's tessellator producing triangles for the same contours under the
// same rule (GLU takes lines only, so it gets the contours as the shape flattened them). Three sets: DejaVu
// glyph outlines (FreeType, font units), random self-crossing polygons, and curved outlines like a movie's.
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "bench/compare.h"
#include "render/gl/vector/gpu_shape.h"

namespace {

using namespace coreplayer;

using Contours = std::vector<std::vector<GPUEdge>>;  // closed contours of edges in path order

// The tolerance a shape drawn at 1/20 pixel per unit and quality 1 flattens with.
constexpr int32_t kBenchTolerance = 100;

int tessellateOurs(const Contours& shape, bool evenOdd) {
  GPUShape s;
  GPUFillGroup* g = s.fillGroupFor(1, evenOdd);
  for (const auto& contour : shape)
    for (const GPUEdge& e : contour) s.addEdge(e, false, nullptr, g);
  s.finish();
  s.flatten(kBenchTolerance);
  g->triangulate();
  return int(g->triangles().size());
}

// The contours as polylines through the shape's own flattening.
std::vector<std::vector<GLdouble>> flattenedContours(const Contours& shape) {
  std::vector<std::vector<GLdouble>> out;
  float points[2 * kGPUFlattenMaxPoints];
  for (const auto& contour : shape) {
    std::vector<GLdouble> line;
    for (const GPUEdge& e : contour) {
      int n = e.flatten(points, kGPUFlattenDepth, float(kBenchTolerance)) / 2;
      for (int i = 0; i + 1 < n; ++i) line.insert(line.end(), {points[2 * i], points[2 * i + 1], 0.0});
    }
    out.push_back(std::move(line));
  }
  return out;
}

struct GluRun {
  int vertices = 0;
  std::vector<std::unique_ptr<GLdouble[]>> combined;
};

void GLAPIENTRY gluVertex(void*, void* run) {
  static_cast<GluRun*>(run)->vertices++;
}
void GLAPIENTRY gluBegin(GLenum, void*) {}
void GLAPIENTRY gluEnd(void*) {}
void GLAPIENTRY gluEdgeFlag(GLboolean, void*) {}  // registered so that GLU emits triangles only
void GLAPIENTRY gluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* run) {
  auto v = std::make_unique<GLdouble[]>(3);
  v[0] = coords[0], v[1] = coords[1], v[2] = coords[2];
  *out = v.get();
  static_cast<GluRun*>(run)->combined.push_back(std::move(v));
}

int tessellateGlu(GLUtesselator* tess, std::vector<std::vector<GLdouble>>& contours, bool evenOdd) {
  GluRun run;
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, evenOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
  gluTessBeginPolygon(tess, &run);
  for (auto& c : contours) {
    gluTessBeginContour(tess);
    for (size_t i = 0; i + 2 < c.size(); i += 3) gluTessVertex(tess, &c[i], &c[i]);
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  return run.vertices;
}

GLUtesselator* newGluTessellator() {
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(gluBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(gluVertex));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(gluEnd));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(gluEdgeFlag));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(gluCombine));
  gluTessNormal(tess, 0, 0, 1);
  return tess;
}

// ---- the shape sets

struct OutlineBuilder {
  Contours shapes;
  std::vector<GPUEdge> contour;
  FT_Vector last{};
  void close() {
    if (!contour.empty()) shapes.push_back(std::move(contour));
    contour.clear();
  }
};

int outlineMove(const FT_Vector* to, void* user) {
  auto* b = static_cast<OutlineBuilder*>(user);
  b->close();
  b->last = *to;
  return 0;
}
int outlineLine(const FT_Vector* to, void* user) {
  auto* b = static_cast<OutlineBuilder*>(user);
  b->contour.push_back(
      GPUEdge::line(int32_t(b->last.x), int32_t(-b->last.y), int32_t(to->x), int32_t(-to->y)));
  b->last = *to;
  return 0;
}
int outlineConic(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* b = static_cast<OutlineBuilder*>(user);
  b->contour.push_back(GPUEdge::curve(int32_t(b->last.x), int32_t(-b->last.y), int32_t(c->x), int32_t(-c->y),
                                      int32_t(to->x), int32_t(-to->y)));
  b->last = *to;
  return 0;
}
int outlineCubic(const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* user) {
  return outlineLine(to, user);  // TrueType outlines have none
}

std::vector<Contours> dejaVuGlyphs() {
  std::vector<Contours> glyphs;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return glyphs;
  if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) == 0) {
    FT_Outline_Funcs funcs{outlineMove, outlineLine, outlineConic, outlineCubic, 0, 0};
    for (const char* c = "ABCDEGOQRSabdegkmos0123456789@&%$#?"; *c; ++c) {
      if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_NO_SCALE) != 0) continue;
      OutlineBuilder b;
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &b);
      b.close();
      if (!b.shapes.empty()) glyphs.push_back(std::move(b.shapes));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return glyphs;
}

std::vector<Contours> randomPolygons() {
  std::mt19937 rng(168);
  std::uniform_int_distribution<int32_t> coord(0, 20000);
  std::vector<Contours> out;
  for (int vertices : {4, 8, 16, 32, 64}) {
    for (int k = 0; k < 4; ++k) {
      std::vector<GPUEdge> contour;
      int32_t fx = coord(rng), fy = coord(rng), x = fx, y = fy;
      for (int i = 1; i < vertices; ++i) {
        int32_t nx = coord(rng), ny = coord(rng);
        contour.push_back(GPUEdge::line(x, y, nx, ny));
        x = nx, y = ny;
      }
      contour.push_back(GPUEdge::line(x, y, fx, fy));
      out.push_back({contour});
    }
  }
  return out;
}

std::vector<Contours> curvedOutlines() {
  std::mt19937 rng(1680);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Contours> out;
  for (int k = 0; k < 24; ++k) {
    Contours shape;
    int contours = 1 + k % 3;
    for (int c = 0; c < contours; ++c) {
      double cx = 4000 + 12000 * unit(rng), cy = 4000 + 12000 * unit(rng), radius = 1500 + 4000 * unit(rng);
      int anchors = 4 + int(8 * unit(rng));
      std::vector<GPUEdge> contour;
      auto at = [&](double a, double r) {
        return std::pair<int32_t, int32_t>{int32_t(cx + r * std::cos(a)), int32_t(cy + r * std::sin(a))};
      };
      auto first = at(0, radius);
      auto prev = first;
      for (int i = 0; i < anchors; ++i) {
        double a1 = 2 * M_PI * (i + 1) / anchors, mid = 2 * M_PI * (i + 0.5) / anchors;
        auto ctl = at(mid, radius * (0.5 + unit(rng)));
        auto next = i + 1 == anchors ? first : at(a1, radius * (0.7 + 0.3 * unit(rng)));
        contour.push_back(
            GPUEdge::curve(prev.first, prev.second, ctl.first, ctl.second, next.first, next.second));
        prev = next;
      }
      shape.push_back(contour);
    }
    out.push_back(shape);
  }
  return out;
}

void runSet(benchmark::State& state, const std::vector<Contours>& shapes, bool evenOdd) {
  std::vector<std::vector<std::vector<GLdouble>>> flattened;
  for (const Contours& s : shapes) flattened.push_back(flattenedContours(s));
  GLUtesselator* tess = newGluTessellator();
  int ours = 0, theirs = 0;
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (const Contours& s : shapes) ours += tessellateOurs(s, evenOdd);
        benchmark::DoNotOptimize(ours);
      },
      [&] {
        for (auto& f : flattened) theirs += tessellateGlu(tess, f, evenOdd);
        benchmark::DoNotOptimize(theirs);
      });
  gluDeleteTess(tess);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(shapes.size()));
  state.counters["shapes"] = double(shapes.size());
}

void BM_TessellateGlyphs(benchmark::State& state) {
  static const std::vector<Contours> shapes = dejaVuGlyphs();
  runSet(state, shapes, false);
}
void BM_TessellateRandomPolygonsEvenOdd(benchmark::State& state) {
  static const std::vector<Contours> shapes = randomPolygons();
  runSet(state, shapes, true);
}
void BM_TessellateRandomPolygonsNonZero(benchmark::State& state) {
  static const std::vector<Contours> shapes = randomPolygons();
  runSet(state, shapes, false);
}
void BM_TessellateCurvedOutlines(benchmark::State& state) {
  static const std::vector<Contours> shapes = curvedOutlines();
  runSet(state, shapes, true);
}

BENCHMARK(BM_TessellateGlyphs)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateRandomPolygonsEvenOdd)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateRandomPolygonsNonZero)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateCurvedOutlines)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
