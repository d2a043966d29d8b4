// The fill tessellation against cairo: seeded random polygons (self-crossing, up to 200 edges) and curved
// shapes, under both rules. The triangles, rasterised without anti-aliasing at four times the pixel
// resolution, must cover exactly the pixels cairo's fill of the same contours covers, except within one of
// those pixels of an edge (where the flattening and the sampling may differ); every index names a vertex.
#include <gtest/gtest.h>

#include <random>

#include "tessellation_fixture.h"

namespace coreplayer {
namespace {

using namespace tess_test;

// Twips to pixels at 4x: 20 twips a pixel, four samples a pixel.
constexpr double kCoverageScale = 4.0 / 20.0;
constexpr int kCoverageSize = 420;

struct CoverageResult {
  size_t mismatches = 0;
  size_t filled = 0;
};

CoverageResult compareWithCairo(const std::vector<GPUEdge>& edges, bool evenOdd) {
  auto shape = fillShape(edges, evenOdd, 1);
  CoverageResult r;
  CoverageImage mine{kCoverageSize, kCoverageSize,
                     std::vector<uint8_t>(size_t(kCoverageSize) * kCoverageSize, 0)};
  for (auto& group : shape->fillGroups()) {
    EXPECT_TRUE(group->triangulate());
    for (uint16_t i : group->triangles()) EXPECT_LT(i, shape->positions().size());
    CoverageImage part = rasteriseTriangles(*shape, *group, kCoverageSize, kCoverageSize, kCoverageScale);
    for (size_t i = 0; i < part.covered.size(); ++i) mine.covered[i] |= part.covered[i];
  }
  CoverageImage ref = cairoCoverage(edges, evenOdd, kCoverageSize, kCoverageSize, kCoverageScale, true);
  CoverageImage band = cairoCoverage(edges, evenOdd, kCoverageSize, kCoverageSize, kCoverageScale, false);
  for (size_t i = 0; i < ref.covered.size(); ++i) {
    r.filled += ref.covered[i];
    if (!band.covered[i] && ref.covered[i] != mine.covered[i]) ++r.mismatches;
  }
  return r;
}

// Up to 40 vertices anywhere in the square (every edge may cross every other); beyond that a star around the
// centre with one vertex in eight swapped with its neighbour, whose crossings stay within what a fill group's
// 16-bit trapezoid links can hold (200 free vertices cross about 5000 times).
std::vector<GPUEdge> randomPolygon(std::mt19937& rng, int vertices) {
  std::uniform_int_distribution<int32_t> coord(40, 2000);
  std::uniform_real_distribution<double> unit(0, 1);
  Contour c;
  for (int i = 0; i < vertices; ++i) {
    if (vertices <= 40) {
      c.push_back({coord(rng), coord(rng)});
      continue;
    }
    double a = 2 * M_PI * (i + 0.8 * unit(rng)) / vertices, r = 200 + 800 * unit(rng);
    c.push_back({int32_t(1020 + r * std::cos(a)), int32_t(1020 + r * std::sin(a))});
  }
  if (vertices > 40)
    for (int i = 0; i + 1 < vertices; i += 8) std::swap(c[size_t(i)], c[size_t(i) + 1]);
  return edgesOf({c});
}

// Closed contours of quadratic curves around a centre, like a movie's outlines: anchors on a wobbling
// circle, controls pushed out or pulled in.
std::vector<GPUEdge> randomCurvedShape(std::mt19937& rng) {
  std::uniform_int_distribution<int> contourCount(1, 3), anchorCount(3, 9);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Contour> contours;
  int n = contourCount(rng);
  for (int k = 0; k < n; ++k) {
    double cx = 600 + 800 * unit(rng), cy = 600 + 800 * unit(rng), radius = 150 + 400 * unit(rng);
    int anchors = anchorCount(rng);
    Contour c;
    for (int i = 0; i < anchors; ++i) {
      double a = 2 * M_PI * i / anchors, mid = 2 * M_PI * (i + 0.5) / anchors;
      double r = radius * (0.6 + 0.4 * unit(rng)), rc = radius * (0.3 + 1.2 * unit(rng));
      c.push_back({int32_t(cx + r * std::cos(a)), int32_t(cy + r * std::sin(a))});
      c.push_back({int32_t(cx + rc * std::cos(mid)), int32_t(cy + rc * std::sin(mid)), true});
    }
    contours.push_back(c);
  }
  return edgesOf(contours);
}

TEST(GPUFillCoverageTest, RandomSelfCrossingPolygonsMatchCairo) {
  std::mt19937 rng(1680);
  const int sizes[] = {3, 4, 5, 8, 12, 20, 40, 80, 200};
  for (int vertices : sizes) {
    for (int round = 0; round < 3; ++round) {
      std::vector<GPUEdge> edges = randomPolygon(rng, vertices);
      for (bool evenOdd : {false, true}) {
        CoverageResult r = compareWithCairo(edges, evenOdd);
        EXPECT_EQ(r.mismatches, 0u) << vertices << " vertices, round " << round
                                    << (evenOdd ? " even-odd" : " non-zero");
        EXPECT_GT(r.filled, 0u);
      }
    }
  }
}

TEST(GPUFillCoverageTest, CurvedShapesMatchCairo) {
  std::mt19937 rng(16800);
  for (int round = 0; round < 24; ++round) {
    std::vector<GPUEdge> edges = randomCurvedShape(rng);
    for (bool evenOdd : {false, true}) {
      CoverageResult r = compareWithCairo(edges, evenOdd);
      EXPECT_EQ(r.mismatches, 0u) << "round " << round << (evenOdd ? " even-odd" : " non-zero");
      EXPECT_GT(r.filled, 0u);
    }
  }
}

}  // namespace
}  // namespace coreplayer
