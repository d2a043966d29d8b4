// A player of content version 10 whose display list draws into a canvas of the test's own, and visible
// nodes put under one another in it. Shared by the tests that draw through the player's display list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/core/player/player_display_list.h"
#include "player/core/player/player_surfaces.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "tests/player/movie/render_fixture.h"
#include "tests/player/test_player.h"

namespace tarro::testing {

// Opaque colours of the canvas's 0xAARRGGBB pixels.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// A 40-unit square of one solid colour (0xRRGGBB).
inline std::vector<uint8_t> squareOf(uint32_t rgb) {
  std::vector<uint8_t> b = coreplayer::testing::squareShape(40);
  b[2] = rgb >> 16 & 0xFF;
  b[3] = rgb >> 8 & 0xFF;
  b[4] = rgb & 0xFF;
  return b;
}

class DisplayListFixture : public ::testing::Test {
 protected:
  DisplayListFixture(int32_t width, int32_t height) : canvas(width, height, coreplayer::kPixelArgb32) {}
  void SetUp() override {
    p = world.makePlayer();
    p->rootMovie()->swfVersion = 10;
    list = std::make_unique<coreplayer::PlayerDisplayList>(p);
    list->window()->mainList().setCanvas(&canvas);
  }
  void TearDown() override {
    list.reset();
    p->closeProtected();
  }
  // A visible node under `parent` (none when null) showing `def` (nothing when null), at (x, y) render
  // units, marked changed. At most sixteen.
  coreplayer::SObject* put(coreplayer::SObject* parent, coreplayer::CharacterDef* def, int32_t x,
                           int32_t y = 0) {
    coreplayer::SObject* n = coreplayer::SObject::create(world.gc.get());
    nodes[used++] = n;
    n->flags |= coreplayer::SObject::kVisible;
    if (def) n->setCharacter(def);
    n->setMatrix(coreplayer::MATRIX::translation(x, y));
    if (parent) parent->linkChild(n);
    n->setDirty(coreplayer::SObject::kChanged);
    return n;
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  // The node gets a cached surface of the display list (kept by the node) with the cache kinds given,
  // cacheAsBitmap through its request; the surface's own display list is returned.
  coreplayer::SurfaceDisplayList& cacheNode(coreplayer::SObject* node,
                                            uint32_t kinds = coreplayer::CacheSettings::kCacheAsBitmap) {
    coreplayer::CachedSurface* made = list->createCachedSurface(node);
    node->setCachedSurface(made);
    made->release();
    if (kinds & coreplayer::CacheSettings::kCacheAsBitmap)
      made->requestFlags |= coreplayer::CachedSurface::kRequestCache;
    coreplayer::SurfaceDisplayList& l = coreplayer::PlayerCachedSurface::of(node)->list();
    l.settings.kinds = kinds;
    return l;
  }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  coreplayer::testing::CharacterStore characters;
  coreplayer::SObject* nodes[16] = {};
  int used = 0;
  QZgc::GCRoot keep{world.gc.get(), nodes, sizeof nodes};
  coreplayer::MemoryCanvas canvas;
  std::unique_ptr<coreplayer::PlayerDisplayList> list;
};

}  // namespace tarro::testing
