// A raster context, surface and display list that record what the node passes hand to the renderer, and
// character definitions over test bytes. Shared by the shape, build, invalidation and walk tests.
#pragma once

#include <deque>
#include <vector>

#include "player/movie/node/render_context.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/movie/bit_writer.h"
#include "tests/player/movie/node_fixture.h"

namespace coreplayer::testing {

class RecordingRaster : public RasterContext {
 public:
  struct Added {
    NodeRenderObjects* objects;
    ShapeColor* clip;
    int blendLevels;  // -1 without a blend stack
  };
  int32_t rasterFactor() const override { return factor; }
  bool hasCanvas() const override { return canvas; }
  bool intersectsUpdateRegion(const SRECT& r) const override {
    return !r.isEmpty() && !SRECT::intersect(r, region).isEmpty();
  }
  bool addEdges(NodeRenderObjects* o, ShapeColor* clip, BlendStack* blend) override {
    added.push_back({o, clip, blend ? blend->count() : -1});
    return o->colors != nullptr;
  }
  void addClipColor(ShapeColor* clip, ShapeColor* outer) override { clips.push_back(clip); }
  void addClipEdges(const std::vector<NodeEdge>& edges) override {
    clipEdges += static_cast<int>(edges.size());
  }
  void flush() override { flushes++; }
  BitmapFillState bitmapState(const CharacterDef*) const override { return bitmap; }

  int32_t factor = 1;
  bool canvas = true;
  SRECT region{-100000, 100000, -100000, 100000};
  BitmapFillState bitmap;
  std::vector<Added> added;
  std::vector<ShapeColor*> clips;
  int clipEdges = 0;
  int flushes = 0;
};

// A main surface that records its invalidations and hands out the recording raster.
class RecordingSurface : public RenderSurface {
 public:
  using RenderSurface::RenderSurface;
  void invalidate(const SRECT& r, bool expand) override { dirty.push_back(r); }
  RasterContext* rasterContext() override { return raster; }
  RasterContext* raster = nullptr;
  std::vector<SRECT> dirty;

 protected:
  void releaseAtZero() override {}  // owned by the test
};

// Character definitions over test bytes: the store keeps the bytes as long as it lives.
class CharacterStore {
 public:
  CharacterDef* define(ScriptPlayer* movie, uint16_t id, uint32_t kind, uint16_t tag,
                       const std::vector<uint8_t>& bytes) {
    // The data start one byte in: position 0 stands for "no data".
    std::vector<uint8_t>& kept = store_.emplace_back(1, 0);
    kept.insert(kept.end(), bytes.begin(), bytes.end());
    CharacterDef* def = movie->createCharacter(id);
    def->kind = kind;
    def->tagCode = tag;
    SwfDataRef::create(&def->heldData, kept.data(), static_cast<int32_t>(kept.size()));
    def->filePosition = 1;
    def->dataLength = static_cast<int32_t>(bytes.size());
    return def;
  }

 private:
  std::deque<std::vector<uint8_t>> store_;
};

// The records of a `size` square from the origin filled with fill style 1 (fill-index bits as given),
// after the index widths: move to (0, 0), four straight edges, the end record.
inline void squareRecords(BitWriter& w, int32_t size, int fillBits = 1) {
  w.put(0, 1).put(0x03, 5).put(0, 5).put(1, static_cast<uint32_t>(fillBits));
  const int32_t deltas[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
  for (const auto& d : deltas) {
    bool vertical = d[0] == 0;
    w.put(1, 1).put(1, 1).put(15, 4).put(0, 1).put(vertical ? 1 : 0, 1).putSigned(vertical ? d[1] : d[0], 17);
  }
  w.put(0, 1).put(0, 5);
}

// DefineShape data (after the bounds): one opaque red solid fill, no lines, a `size` square.
inline std::vector<uint8_t> squareShape(int32_t size) {
  std::vector<uint8_t> b = {1, 0x00, 0xFF, 0x00, 0x00, 0};
  BitWriter w;
  w.put(1, 4).put(0, 4);
  squareRecords(w, size);
  b.insert(b.end(), w.bytes().begin(), w.bytes().end());
  return b;
}

// DefineFont3 data with one glyph: a square of the whole em (20480 units).
inline std::vector<uint8_t> emSquareFont() {
  BitWriter w;
  w.put(1, 4).put(0, 4);
  squareRecords(w, 20480);
  std::vector<uint8_t> shape = w.bytes();
  std::vector<uint8_t> b = {0x00, 0, 0, 1, 0};  // flags, language, no name, one glyph
  uint16_t codeTable = static_cast<uint16_t>(4 + shape.size());
  b.insert(b.end(), {4, 0, static_cast<uint8_t>(codeTable), static_cast<uint8_t>(codeTable >> 8)});
  b.insert(b.end(), shape.begin(), shape.end());
  b.push_back('A');
  return b;
}

// DefineText data: identity matrix, 1 glyph bit, 16 advance bits, one record in font 3 at x 100, height
// 400, with the glyphs (index, advance) given; then the end.
inline std::vector<uint8_t> staticText(std::initializer_list<std::pair<int, int>> glyphs,
                                       uint8_t glyphBits = 1) {
  std::vector<uint8_t> b = {0x00, glyphBits, 16,  0x8D, 3,    0,    0,
                            0,    0xFF,      100, 0,    0x90, 0x01, static_cast<uint8_t>(glyphs.size())};
  BitWriter w;
  for (auto [index, advance] : glyphs) w.put(static_cast<uint32_t>(index), 1).putSigned(advance, 16);
  b.insert(b.end(), w.bytes().begin(), w.bytes().end());
  b.push_back(0);
  return b;
}

// Nodes on a recording surface and raster; a movie of version 10 owns the characters.
class RenderNodeTest : public NodeTest {
 protected:
  RenderNodeTest() {
    rsurface.raster = &raster;
    square = characters.define(shapes, 1, kShapeChar, 2, squareShape(1000));
    square->bounds = {0, 1000, 0, 1000};
    square->renderBounds = square->bounds;
  }
  // The nodes outlive this fixture's members (they die with the collector): they let go of the surface.
  ~RenderNodeTest() override {
    for (SObject* n : slots)
      if (n) n->setRenderSurface(nullptr);
  }
  // A visible shape node (or a plain one with `def` null) on the recording surface under `parent`.
  SObject* put(SObject* parent, int32_t depth, CharacterDef* def) {
    SObject* n = node(depth);
    n->setRenderSurface(&rsurface);
    n->flags |= SObject::kVisible;
    if (def) n->setCharacter(def);
    if (parent) parent->linkChild(n);
    return n;
  }
  // The records a node was added to the raster with, in order.
  std::vector<const RecordingRaster::Added*> addedFor(SObject* n) const {
    std::vector<const RecordingRaster::Added*> out;
    for (const auto& a : raster.added)
      if (a.objects == n->builtObjects()) out.push_back(&a);
    return out;
  }

  RecordingRaster raster;
  RecordingSurface rsurface{&window};
  CharacterStore characters;
  ScriptPlayer* shapes = movie(10);
  CharacterDef* square = nullptr;
};

}  // namespace coreplayer::testing
