#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "player/movie/geom/path_data_render.h"

namespace coreplayer {
namespace {

// Records what a sink or stroker receives as short text: "L x,y>x,y", "C ...", "begin w", "finish".
std::string pt(FloatPoint p) {
  auto num = [](float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  };
  return num(p.x) + "," + num(p.y);
}

class Recorder : public PathFillSink, public PathStroker {
 public:
  void addLine(FloatPoint a, FloatPoint b) override { log.push_back("L " + pt(a) + ">" + pt(b)); }
  void addCurve(FloatPoint a, FloatPoint c, FloatPoint b) override {
    log.push_back("C " + pt(a) + ">" + pt(c) + ">" + pt(b));
    curves++;
  }
  void begin(int32_t width) override { log.push_back("begin " + std::to_string(width)); }
  void finish() override { log.push_back("finish"); }
  std::vector<std::string> log;
  int curves = 0;
};

using Log = std::vector<std::string>;

GraphicsPathRange appendPath(GraphicsPathData* d, const std::vector<int32_t>& commands,
                             const std::vector<float>& coords, bool extraMove = true) {
  GraphicsPathRange r;
  uint32_t extra = extraMove ? 1 : 0;
  int32_t* c =
      d->appendCommands(static_cast<uint32_t>(commands.size()) + extra, &r.firstCommand, &r.endCommand);
  for (int32_t v : commands) *c++ = v;
  if (extraMove) *c = kPathMoveTo;
  float* p = d->appendData(static_cast<uint32_t>(coords.size()) + 2 * extra, &r.firstData, &r.endData);
  for (float v : coords) *p++ = v;
  if (extraMove) p[0] = p[1] = 0;
  return r;
}

struct PathFixture {
  GraphicsPathData d{nullptr};
  Recorder fill, stroke;
  PathSpace first{&fill, &stroke, 20};
  SPOINT pen{0, 0};

  void run(const GraphicsPathRange& r, int version = 13, const MATRIX& m = MATRIX::identity(true)) {
    renderPath(d, r, version, m, nullptr, first, {}, 1.0f, &pen, nullptr);
  }
};

TEST(PathRender, SingleSegmentStrokesOnly) {
  PathFixture f;
  f.run(appendPath(&f.d, {kPathMoveTo, kPathLineTo}, {0, 0, 10, 0}));
  EXPECT_TRUE(f.fill.log.empty());
  EXPECT_EQ(f.stroke.log, (Log{"begin 20", "L 0,0>10,0", "finish"}));
  EXPECT_EQ(f.pen.x, 10);  // the last point of the script's path, not the extra move's (0, 0)
}

TEST(PathRender, FilledSubpathClosesForTheFillOnly) {
  PathFixture f;
  MATRIX m = MATRIX::translation(100, 0, true);
  f.run(appendPath(&f.d, {kPathMoveTo, kPathLineTo, kPathLineTo}, {0, 0, 10, 0, 10, 10}), 13, m);
  EXPECT_EQ(f.fill.log, (Log{"L 100,0>110,0", "L 110,0>110,10", "L 110,10>100,0"}));
  EXPECT_EQ(f.stroke.log, (Log{"begin 20", "L 100,0>110,0", "L 110,0>110,10", "finish"}));
  EXPECT_EQ(f.pen.x, 110);
  EXPECT_EQ(f.pen.y, 10);
}

TEST(PathRender, CutShortWalkClosesTheSubpath) {
  PathFixture f;
  f.run(appendPath(&f.d, {kPathMoveTo, kPathLineTo, kPathCurveTo, 7, kPathLineTo},
                   {0, 0, 10, 0, 10, 10, 0, 10, 50, 50}, false));
  EXPECT_EQ(f.fill.log, (Log{"L 0,0>10,0", "C 10,0>10,10>0,10", "L 0,10>0,0"}));
  EXPECT_EQ(f.stroke.log.back(), "finish");
  // Too few coordinates for the last line: the same.
  PathFixture g;
  g.run(appendPath(&g.d, {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo}, {0, 0, 10, 0, 10, 10, 5},
                   false));
  EXPECT_EQ(g.fill.log.back(), "L 10,10>0,0");
}

TEST(PathRender, CubicCurvesBecomeQuadratics) {
  PathFixture f;
  GraphicsPathRange r =
      appendPath(&f.d, {kPathMoveTo, kPathCubicCurveTo, kPathLineTo}, {0, 0, 0, 300, 300, 300, 300, 0});
  f.run(r, 13);
  ASSERT_GE(f.fill.curves, 2);  // tolerance 1 needs more than one quadratic here
  std::string last = f.fill.log[static_cast<size_t>(f.fill.curves) - 1];
  EXPECT_EQ(last.substr(last.rfind('>') + 1), "300,0");
  // Below the version that draws cubics the command is skipped and the line reads its first pair.
  PathFixture g;
  GraphicsPathRange r2 =
      appendPath(&g.d, {kPathMoveTo, kPathCubicCurveTo, kPathLineTo}, {0, 0, 0, 300, 300, 300, 300, 0});
  g.run(r2, 12);
  EXPECT_EQ(g.fill.curves, 0);
  EXPECT_EQ(g.stroke.log, (Log{"begin 20", "L 0,0>0,300", "finish"}));
}

TEST(PathRender, SecondSpaceThroughTheGrid) {
  PathFixture f;
  Recorder fill2;
  Scale9Info grid;
  grid.init(MATRIX::translation(0, 1000, true), true);  // no regions: the grid maps through its outer matrix
  SPOINT pen2{0, 0};
  GraphicsPathRange r = appendPath(&f.d, {kPathMoveTo, kPathLineTo, kPathLineTo}, {0, 0, 10, 0, 10, 10});
  renderPath(f.d, r, 13, MATRIX::identity(true), &grid, f.first, {&fill2, nullptr, 0}, 1.0f, &f.pen, &pen2);
  EXPECT_EQ(f.fill.log.size(), 3u);
  EXPECT_EQ(fill2.log, (Log{"L 0,1000>10,1000", "L 10,1000>10,1010", "L 10,1010>0,1000"}));
  EXPECT_EQ(pen2.y, 1010);
}

TEST(TriangleMapping, PlanesThroughTheVertices) {
  const FloatPoint screen[3] = {{10, 10}, {110, 10}, {10, 60}};
  const float uvt[9] = {0, 0, 1, 1, 0, 1, 0, 1, 1};
  TriangleMapping m;
  ASSERT_TRUE(m.compute(screen, uvt, 101, 51, false));
  EXPECT_EQ(m.sMax, 100 * 65536 - 1);
  for (int k = 0; k < 3; k++) {
    float s = m.rows[0][0] * screen[k].x + m.rows[0][1] * screen[k].y + m.rows[0][2];
    float t = m.rows[1][0] * screen[k].x + m.rows[1][1] * screen[k].y + m.rows[1][2];
    EXPECT_NEAR(s, uvt[3 * k] * 100 * 65536, 1);
    EXPECT_NEAR(t, uvt[3 * k + 1] * 50 * 65536, 1);
    EXPECT_NEAR(m.rows[2][0] * screen[k].x + m.rows[2][1] * screen[k].y + m.rows[2][2], 1, 1e-6);
  }
  // Width 1 has factor 1; repeating fills scale by 65536 and limit by the size.
  ASSERT_TRUE(m.compute(screen, uvt, 1, 51, false));
  EXPECT_EQ(m.sMax, 0);
  ASSERT_TRUE(m.compute(screen, uvt, 101, 9000, true));
  EXPECT_EQ(m.sMax, 100);
  EXPECT_EQ(m.tMax, 0);
  EXPECT_NEAR(m.rows[0][0] * 110 + m.rows[0][1] * 10 + m.rows[0][2], 65536, 1);
  const FloatPoint line[3] = {{0, 0}, {10, 10}, {20, 20}};
  EXPECT_FALSE(m.compute(line, uvt, 101, 51, false));
}

class FakeFills : public TriangleFillSink {
 public:
  bool hasFill() override { return fill; }
  bool fillIsBitmap() override { return bitmap; }
  void setTextureFill(const FloatPoint p[3], const float uvt[9]) override {
    log.push_back("texture " + pt(p[0]) + " t=" + std::to_string(static_cast<int>(uvt[2])));
  }
  void setPlainFill() override { log.push_back("plain"); }
  void restoreFill() override { log.push_back("restore"); }
  bool fill = true, bitmap = true;
  std::vector<std::string> log;
};

struct TriangleFixture {
  GraphicsPathData d{nullptr};
  GraphicsTriangleRange r;
  Recorder fill, stroke;
  FakeFills fills;

  TriangleFixture(const std::vector<float>& vertices, const std::vector<int32_t>& indices,
                  const std::vector<float>& uvt = {}) {
    float* p = d.appendData(static_cast<uint32_t>(vertices.size()), &r.firstData, &r.endData);
    for (float v : vertices) *p++ = v;
    int32_t* c = d.appendCommands(static_cast<uint32_t>(indices.size()), &r.firstIndex, &r.endIndex);
    for (int32_t v : indices) *c++ = v;
    float* u = d.appendUvt(static_cast<uint32_t>(uvt.size()), &r.firstUvt, &r.endUvt);
    for (float v : uvt) *u++ = v;
  }
  void run() {
    renderTriangles(d, r, MATRIX::identity(true), nullptr, {&fill, &stroke, 20}, {}, &fills, 4.0f);
  }
};

// Two triangles of opposite winding sharing the vertices 0..3.
const std::vector<float> kQuad = {0, 0, 40, 0, 40, 40, 0, 40};

TEST(TriangleRender, IndicesStopAtTheFirstInvalidOne) {
  for (int32_t bad : {-1, 4}) {
    TriangleFixture f(kQuad, {0, 1, 2, 0, bad, 3, 1, 2, 3});
    f.run();
    EXPECT_EQ(f.fill.log.size(), 3u) << bad;  // the first triangle only
    EXPECT_EQ(f.fills.log, (Log{"plain", "restore"}));
    EXPECT_EQ(f.stroke.log.front(), "begin 20");
  }
  // Without indices the vertices are taken in threes (the odd vertex left over draws nothing).
  TriangleFixture g(kQuad, {});
  g.run();
  EXPECT_EQ(g.fill.log, (Log{"L 0,0>40,0", "L 40,0>40,40", "L 40,40>0,0"}));
}

TEST(TriangleRender, CullingDropsOneWinding) {
  struct Case {
    int32_t culling;
    size_t drawn;
  } cases[] = {{0, 2}, {1, 1}, {-1, 1}};
  std::string kept[2];
  for (const Case& c : cases) {
    TriangleFixture f(kQuad, {0, 1, 2, 0, 2, 1});  // the same triangle both ways round
    f.r.culling = c.culling;
    f.run();
    EXPECT_EQ(f.fill.log.size(), 3 * c.drawn) << c.culling;
    if (c.culling != 0) kept[c.culling > 0] = f.fill.log.front();
  }
  EXPECT_NE(kept[0], kept[1]);  // +1 and -1 keep the mirror images of each other
}

TEST(TriangleRender, TextureCoordinates) {
  // uv per vertex (2n values): t is 1; each triangle gets its own texture fill in pixels.
  TriangleFixture f(kQuad, {0, 1, 2}, {0, 0, 1, 0, 1, 1, 0, 1});
  f.run();
  EXPECT_EQ(f.fills.log, (Log{"texture 0,0 t=1", "restore"}));
  // uvt (3n values) passes t through.
  TriangleFixture g(kQuad, {1, 2, 3}, {0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2});
  g.run();
  EXPECT_EQ(g.fills.log.front(), "texture 10,0 t=2");
  // Another length is ignored: the plain fill.
  TriangleFixture h(kQuad, {0, 1, 2}, {0, 0, 1});
  h.run();
  EXPECT_EQ(h.fills.log.front(), "plain");
  // A fill that is not a bitmap with texture data: nothing at all.
  TriangleFixture k(kQuad, {0, 1, 2}, {0, 0, 1, 0, 1, 1, 0, 1});
  k.fills.bitmap = false;
  k.run();
  EXPECT_TRUE(k.fill.log.empty());
  EXPECT_TRUE(k.stroke.log.empty());
  // A textured triangle without area makes no fill; its stroke stays.
  TriangleFixture z({0, 0, 10, 10, 20, 20}, {}, {0, 0, 1, 0, 1, 1});
  z.run();
  EXPECT_EQ(z.fills.log, (Log{"restore"}));
  EXPECT_TRUE(z.fill.log.empty());
  EXPECT_EQ(z.stroke.log.size(), 5u);
  TriangleFixture nan({0, 0, 10, 0, std::nanf(""), 20}, {}, {0, 0, 1, 0, 1, 1});
  nan.run();
  EXPECT_EQ(nan.fills.log, (Log{"restore"}));
}

class GpuRecorder : public GpuPathSink {
 public:
  void moveTo(int32_t x, int32_t y) override { log.push_back("M " + xy(x, y)); }
  void lineTo(int32_t x, int32_t y) override { log.push_back("L " + xy(x, y)); }
  void curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) override {
    log.push_back("Q " + xy(cx, cy) + " " + xy(ax, ay));
  }
  void cubicTo(int32_t, int32_t, int32_t, int32_t, int32_t ax, int32_t ay) override {
    log.push_back("B " + xy(ax, ay));
  }
  void setFill(bool on) override { log.push_back(on ? "fill on" : "fill off"); }
  void setLineStyle(bool on) override { log.push_back(on ? "line on" : "line off"); }
  void useMapping(size_t index) override { log.push_back("map " + std::to_string(index)); }
  static std::string xy(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
  std::vector<std::string> log;
};

TEST(PathReplay, FillStateAndUnstrokedClosingLine) {
  GraphicsPathData d(nullptr);
  GraphicsPathRange r = appendPath(&d, {kPathMoveTo, kPathLineTo, kPathCurveTo, kPathMoveTo, kPathLineTo},
                                   {0, 0, 10.4f, 0, 10, 10, 0, 10, 50, 50, 60, 50});
  GpuRecorder g;
  SPOINT pen{0, 0};
  replayPath(d, r, 13, &g, true, &pen);
  EXPECT_EQ(g.log, (Log{"M 0,0", "fill on", "L 10,0", "Q 10,10 0,10", "line off", "L 0,0", "line on",
                        "M 50,50", "fill off", "L 60,50", "M 0,0"}));
  EXPECT_EQ(pen.x, 60);
  // Not stroked: segments of unfilled subpaths are not issued, and the closing line needs no line switch.
  GpuRecorder h;
  replayPath(d, r, 13, &h, false, &pen);
  EXPECT_EQ(h.log,
            (Log{"M 0,0", "fill on", "L 10,0", "Q 10,10 0,10", "L 0,0", "M 50,50", "fill off", "M 0,0"}));
}

TEST(PathReplay, TrianglesWithMappings) {
  GraphicsPathData d(nullptr);
  GraphicsTriangleRange r;
  float* p = d.appendData(6, &r.firstData, &r.endData);
  const float v[6] = {0, 0, 40, 0, 0, 20};
  for (float f : v) *p++ = f;
  float* u = d.appendUvt(6, &r.firstUvt, &r.endUvt);
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  for (float f : uv) *u++ = f;
  GpuRecorder g;
  std::vector<TriangleMapping> mappings;
  replayTriangles(d, r, &g, true, &mappings);
  EXPECT_EQ(g.log, (Log{"map 0", "M 0,0", "L 40,0", "L 0,20", "L 0,0"}));
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_FLOAT_EQ(mappings[0].rows[0][0], 1.0f / 40);  // u grows by 1 over 40 units of x
  EXPECT_FLOAT_EQ(mappings[0].rows[1][1], 1.0f / 20);
  GpuRecorder none;
  replayTriangles(d, r, &none, false, &mappings);
  EXPECT_TRUE(none.log.empty());
}

TEST(PathReplay, TriangleBatch) {
  TriangleFixture f(kQuad, {0, 1, 2, 3, 9, 0, 1, 2}, {0, 0, 1, 0, 1, 1, 0, 1});
  f.r.culling = -1;
  TriangleBatchData b;
  makeTriangleBatch(f.d, f.r, &b);
  EXPECT_EQ(b.vertices.size(), 8u);
  EXPECT_EQ(b.indices, (std::vector<int32_t>{0, 1, 2}));  // cut at the triangle with index 9
  EXPECT_EQ(b.uvtDimension, 2);
  EXPECT_EQ(b.uvt.size(), 8u);
  EXPECT_EQ(b.culling, -1);
  TriangleFixture g(kQuad, {}, {0, 0, 1});
  makeTriangleBatch(g.d, g.r, &b);
  EXPECT_EQ(b.uvtDimension, 0);
  EXPECT_TRUE(b.uvt.empty());
  EXPECT_TRUE(b.indices.empty());
}

}  // namespace
}  // namespace coreplayer
