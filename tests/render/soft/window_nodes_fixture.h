// The test scene of real display-list nodes in a window: a host, shape data writers and a fixture that puts
// nodes on the window's surface, draws frames and compares the canvas with golden images.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/node/node_host.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window_nodes.h"
#include "tests/player/movie/bit_writer.h"
#include "tests/player/movie/shape_records.h"
#include "tests/render/soft/golden_image.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

class Host : public WindowHost, public RasterPlayer {
 public:
  int32_t contentVersion() const override { return 10; }
  void flagContentError() override {}
};

// DefineShape data (after the bounds): one fill style (opaque red when not given), a square of `size` from
// the origin.
inline std::vector<uint8_t> squareShape(int32_t size,
                                        const std::vector<uint8_t>& fill = {0x00, 0xFF, 0x00, 0x00}) {
  std::vector<uint8_t> b = {0, 1};  // a pad byte: data start at position 1
  b.insert(b.end(), fill.begin(), fill.end());
  b.push_back(0);
  ShapeRecords r(1, 0);
  r.style(1, -1, -1, true, 0, 0).line(size, 0).line(0, size).line(-size, 0).line(0, -size);
  r.endInto(&b);
  return b;
}

// DefineShape data (after the bounds): no fill, one opaque green line of `width`, a square of `size` from the
// origin.
inline std::vector<uint8_t> strokedSquare(int32_t size, uint16_t width) {
  std::vector<uint8_t> b = {0,    0,    1,   static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                            0x00, 0x80, 0x00};
  ShapeRecords r(0, 1);
  r.style(-1, -1, 1, true, 0, 0).line(size, 0).line(0, size).line(-size, 0).line(0, -size);
  r.endInto(&b);
  return b;
}

// A fill matrix record: a 16.16 scale on both axes and a translation.
inline void putMatrix(std::vector<uint8_t>* out, int32_t scale, int32_t tx, int32_t ty) {
  BitWriter w;
  w.put(1, 1).put(24, 5).putSigned(scale, 24).putSigned(scale, 24);
  w.put(0, 1).put(16, 5).putSigned(tx, 16).putSigned(ty, 16);
  out->insert(out->end(), w.bytes().begin(), w.bytes().end());
}

class WindowNodesTest : public ::testing::Test {
 protected:
  WindowNodesTest() {
    window.mainList().raster.antialias = 2;
    window.mainList().setCanvas(&canvas);
    window.bindPlayer(&host);
    def.init(nullptr, 1, kShapeChar, 2);
    SwfDataRef::create(&def.heldData, shapeBytes.data(), static_cast<int32_t>(shapeBytes.size()));
    def.filePosition = 1;
    def.dataLength = static_cast<int32_t>(shapeBytes.size() - 1);
    def.bounds = def.renderBounds = {0, 40, 0, 40};
  }
  ~WindowNodesTest() override {
    for (SObject*& n : nodes) {
      if (n) n->setRenderSurface(nullptr);
      n = nullptr;
    }
    def.destroy();
  }
  // A visible node on the window's surface (a square when `shape`: the red one unless `character` is
  // given), placed at (x, y) render units.
  SObject* put(SObject* parent, int32_t depth, bool shape, int32_t x = 0, int32_t y = 0,
               CharacterDef* character = nullptr) {
    SObject* n = SObject::create(env.gc());
    nodes[used++] = n;
    n->depth = depth;
    n->flags |= SObject::kVisible;
    n->setRenderSurface(tree.surface());
    if (shape) n->setCharacter(character ? character : &def);
    n->setMatrix(MATRIX::translation(x, y));
    if (parent) parent->linkChild(n);
    n->setDirty(SObject::kChanged);
    return n;
  }
  // A 40-unit square shape of `movie` (content version 10) filled with `fill`.
  CharacterDef* squareOf(uint16_t id, const std::vector<uint8_t>& fill) {
    return shapeOf(id, squareShape(40, fill));
  }
  CharacterDef* shapeOf(uint16_t id, std::vector<uint8_t> bytes, uint32_t kind = kShapeChar,
                        uint16_t tag = 2) {
    std::vector<uint8_t>& kept = held.emplace_back(std::move(bytes));
    CharacterDef* d = movie->createCharacter(id);
    d->kind = kind;
    d->tagCode = tag;
    SwfDataRef::create(&d->heldData, kept.data(), static_cast<int32_t>(kept.size()));
    d->filePosition = 1;
    d->dataLength = static_cast<int32_t>(kept.size() - 1);
    d->bounds = d->renderBounds = {0, 40, 0, 40};
    return d;
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  // The canvas against a golden image beside the tests.
  void expectGolden(const char* name) {
    PngImage got{canvas.width(), canvas.height(), {}};
    for (int32_t y = 0; y < got.height; y++) {
      for (int32_t x = 0; x < got.width; x++) got.argb.push_back(at(x, y));
    }
    std::string path = std::string(TARRO_TEST_DATA) + "/golden/" + name;
    expectMatchesGolden(path, got);
  }
  void frame() {
    window.requestRenderCalc();
    window.renderCalc();
    window.render();
  }

  tarro::testing::RecordingHost movieHost;  // before the environment: movies tell it when they go
  tarro::testing::MovieTestEnv env;
  NodeHost nodeHost{env.gc()};
  SObject* nodes[16] = {};
  int used = 0;
  QZgc::GCRoot keep{env.gc(), nodes, sizeof nodes};
  Host host;
  MemoryCanvas canvas{60, 20, kPixelArgb32};
  Window window{&host};
  NodeTreeRoot tree{&window};
  std::vector<uint8_t> shapeBytes = squareShape(40);
  CharacterDef def;
  ScriptPlayer* movie = [this] {
    ScriptPlayer* m = env.movie(&movieHost);
    m->swfVersion = 10;
    return m;
  }();
  std::deque<std::vector<uint8_t>> held;
};

}  // namespace
}  // namespace coreplayer
