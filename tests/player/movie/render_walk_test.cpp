// The render walk: clip brackets, masks, blend levels and the quit request, against a recording raster.
#include <gtest/gtest.h>

#include <tuple>

#include "player/movie/draw/drawing_list.h"
#include "tests/player/movie/render_fixture.h"

namespace coreplayer {
namespace {

using testing::RenderNodeTest;
using testing::squareShape;

class RenderWalkTest : public RenderNodeTest {
 protected:
  // A root without a character and shape children at the given depths, all inside the update region.
  SObject* rootWith(std::initializer_list<int32_t> depths, std::vector<SObject*>* children) {
    SObject* root = put(nullptr, 0, nullptr);
    for (int32_t d : depths) {
      SObject* c = put(root, d, square);
      c->devBounds = {0, 1000, 0, 1000};
      children->push_back(c);
    }
    return root;
  }
  void walk(SObject* root) {
    RenderState state;
    root->update(&raster, state, nullptr, nullptr, nullptr, 0);
  }
};

TEST_F(RenderWalkTest, AClipBracketClipsTheSiblingsUpToItsDepth) {
  std::vector<SObject*> c;
  SObject* root = rootWith({5, 6, 7, 8, 9}, &c);
  c[0]->setClipDepth(8);
  walk(root);
  // The bracket's own edges first, outside any clip.
  ASSERT_EQ(raster.added.size(), 5u);
  EXPECT_EQ(raster.added[0].objects, c[0]->builtObjects());
  EXPECT_EQ(raster.added[0].clip, nullptr);
  ShapeColor* clip = c[0]->builtObjects()->colors;
  ASSERT_EQ(clip->kind, ShapeColor::kClip);
  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(raster.added[i].objects, c[i]->builtObjects()) << i;
    EXPECT_EQ(raster.added[i].clip, clip) << i;
  }
  EXPECT_EQ(raster.added[4].objects, c[4]->builtObjects());
  EXPECT_EQ(raster.added[4].clip, nullptr);
  for (SObject* n : c) EXPECT_TRUE(n->flags & SObject::kDrawn);
}

TEST_F(RenderWalkTest, ABracketOutsideTheUpdateRegionSkipsEverythingItClips) {
  std::vector<SObject*> c;
  SObject* root = rootWith({5, 6, 7, 8, 9}, &c);
  c[0]->setClipDepth(8);
  c[0]->devBounds = {500000, 501000, 0, 1000};
  walk(root);
  ASSERT_EQ(raster.added.size(), 1u);
  EXPECT_EQ(raster.added[0].objects, c[4]->builtObjects());
  for (int i = 0; i <= 3; i++) EXPECT_FALSE(c[i]->flags & SObject::kDrawn) << i;
}

TEST_F(RenderWalkTest, ABracketWithoutAClipColourLeavesItsSiblingsUnclipped) {
  std::vector<SObject*> c;
  SObject* root = rootWith({5, 6}, &c);
  SObject* empty = put(root, 4, nullptr);  // no character: nothing to clip with
  empty->setClipDepth(6);
  empty->devBounds = {0, 1000, 0, 1000};
  walk(root);
  ASSERT_EQ(raster.added.size(), 2u);
  EXPECT_EQ(raster.added[0].clip, nullptr);
  EXPECT_EQ(raster.added[1].clip, nullptr);
}

TEST_F(RenderWalkTest, AMaskedNodeDrawsUnderItsMasksClipAndTheMaskIsNeverDrawn) {
  std::vector<SObject*> c;
  SObject* root = rootWith({1, 2}, &c);
  ASSERT_TRUE(c[1]->setMask(c[0]));
  walk(root);
  ASSERT_EQ(raster.added.size(), 1u);
  EXPECT_EQ(raster.added[0].objects, c[1]->builtObjects());
  ASSERT_EQ(raster.clips.size(), 1u);
  EXPECT_EQ(raster.added[0].clip, raster.clips[0]);
  EXPECT_EQ(c[0]->builtObjects()->colors, raster.clips[0]);
  EXPECT_EQ(raster.clipEdges, 4);
}

// The mask's edges are kept from frame to frame: in the next frame they shape the next clip colour.
TEST_F(RenderWalkTest, AMaskShapesItsClipAgainInTheNextFrame) {
  std::vector<SObject*> c;
  SObject* root = rootWith({1, 2}, &c);
  ASSERT_TRUE(c[1]->setMask(c[0]));
  walk(root);
  walk(root);
  ASSERT_EQ(raster.clips.size(), 2u);
  EXPECT_EQ(raster.clipEdges, 8) << "four edges in each frame";
  for (const NodeEdge& e : c[0]->builtObjects()->edges) EXPECT_EQ(e.fill0, raster.clips[1]);
  ASSERT_EQ(raster.added.size(), 2u);
  EXPECT_EQ(raster.added[1].clip, raster.clips[1]);
}

TEST_F(RenderWalkTest, AtMost24BlendLevelsAreOpen) {
  SObject* root = put(nullptr, 0, nullptr);
  std::vector<SObject*> chain;
  SObject* parent = root;
  for (int i = 0; i < 25; i++) {
    SObject* n = put(parent, 1, square);
    n->devBounds = {0, 1000, 0, 1000};
    n->setBlendMode(2);
    chain.push_back(n);
    parent = n;
  }
  walk(root);
  ASSERT_EQ(raster.added.size(), 25u);
  for (int i = 0; i < 25; i++) {
    auto added = addedFor(chain[i]);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->blendLevels, std::min(i + 1, 24)) << i;
  }
}

TEST_F(RenderWalkTest, TheWalkEndsAtAQuitRequestAfterTheChild) {
  std::vector<SObject*> c;
  SObject* root = rootWith({1, 2, 3}, &c);
  // Corrupt shape data in the middle child: its build asks the player to quit.
  CharacterDef* broken = characters.define(shapes, 9, kShapeChar, 2, {0xFF, 0x10});
  c[1]->setCharacter(broken);
  walk(root);
  EXPECT_TRUE(host.quit);
  ASSERT_EQ(raster.added.size(), 1u);
  EXPECT_EQ(raster.added[0].objects, c[0]->builtObjects());
  EXPECT_FALSE(c[2]->flags & SObject::kDrawn);
}

TEST_F(RenderWalkTest, AFullyTransparentShapeIsMarkedNotDrawn) {
  std::vector<SObject*> c;
  SObject* root = rootWith({1}, &c);
  ColorTransform clear;
  clear.alphaMul = 0;
  clear.updateFlags();
  c[0]->setColorTransform(clear);
  walk(root);
  EXPECT_TRUE(raster.added.empty());
  EXPECT_TRUE(c[0]->auxFlags() & SObjectAuxiliaryData::kNotDrawnThisFrame);
}

// The largest x any of the node's edges reaches.
int32_t rightmost(const SObject* n) {
  int32_t x = INT32_MIN;
  for (const NodeEdge& e : n->builtObjects()->edges) x = std::max({x, e.start.x, e.end.x});
  return x;
}

TEST_F(RenderWalkTest, ShapesUnderAScale9GridAreDrawnThroughItsMapping) {
  // A sprite at x 5000 stretched three times across, holding a 1000 square and a 100 square at its corner;
  // the grid keeps 200 twips at each side, and a plain node below the sprite takes no mapping.
  struct Case {
    SRECT grid;
    int32_t cornerRight, nestedRight;
  } cases[] = {
      {SRECT::empty(), 5300, 5300},        // scaled as a whole
      {{200, 800, 200, 800}, 5100, 5300},  // the corner keeps its size; the nested square is scaled
  };
  CharacterDef* small = characters.define(shapes, 2, kShapeChar, 2, squareShape(100));
  small->bounds = small->renderBounds = {0, 100, 0, 100};
  for (const Case& c : cases) {
    raster.added.clear();
    SObject* root = put(nullptr, 0, nullptr);
    SObject* sprite = put(root, 1, nullptr);
    sprite->setMatrix(MATRIX{3 << 16, 0, 0, 1 << 16, 5000, 0});
    sprite->setScale9Grid(c.grid);
    sprite->devBounds = {0, 1000, 0, 1000};
    SObject* big = put(sprite, 1, square);
    big->devBounds = {5000, 8000, 0, 1000};
    SObject* corner = put(sprite, 2, small);
    // Its device bounds lie outside the update region: with a grid, the mapped place decides.
    corner->devBounds = {900000, 901000, 0, 100};
    SObject* holder = put(sprite, 3, nullptr);
    SObject* nested = put(holder, 1, small);
    nested->devBounds = {5000, 5300, 0, 100};
    RenderState state;
    root->update(&raster, state, nullptr, nullptr, nullptr, 0);

    EXPECT_EQ(rightmost(big), 8000);
    EXPECT_EQ(bool(corner->builtObjects()), !c.grid.isEmpty()) << "drawn only where the mapping puts it";
    if (corner->builtObjects()) {
      EXPECT_EQ(rightmost(corner), c.cornerRight);
    }
    ASSERT_TRUE(nested->builtObjects());
    EXPECT_EQ(rightmost(nested), c.nestedRight);
  }
}

TEST_F(RenderWalkTest, AClearedDrawingListGivesItsBufferBack) {
  std::vector<SObject*> c;
  SObject* root = rootWith({1}, &c);
  DrawingList* list = DrawingList::create(c[0]);
  c[0]->setDrawing(list);
  list->lineTo(c[0], 200, 0);
  list->reset(c[0]);
  ASSERT_GT(list->capacityWords(), 0u);
  walk(root);
  EXPECT_EQ(list->capacityWords(), 0u);
}

// After a flush inside a masked node's subtree the mask's clip goes back into the raster, as far as that
// raster holds it: not for the node's own surface, and not for an enclosing surface masked by the image of
// its mask's own surface (unless an opaque background makes that mask a vector clip).
TEST_F(RenderWalkTest, AFlushPutsBackTheClipsOfTheMasksAbove) {
  constexpr uint32_t kCache = CachedSurface::kActiveCache;
  constexpr uint32_t kOpaque = CachedSurface::kActiveOpaqueBackground;
  const struct {
    const char* name;
    bool fromHolder;  // the flush is in the masked holder itself, else in its child
    uint32_t holderBits;
    bool holderInUse;
    uint32_t maskBits;
    bool maskInUse;
    int edges;
  } cases[] = {
      {"no surfaces", false, 0, false, 0, false, 4},
      {"the holder's own mask inside its surface", true, kCache, true, 0, false, 0},
      {"an enclosing surface under a vector mask", false, kCache, true, 0, false, 4},
      {"an enclosing surface under a mask image", false, kCache, true, kCache, true, 0},
      {"the mask image over an opaque background", false, kCache | kOpaque, true, kCache, true, 4},
      {"a mask with a surface it does not use", false, kCache, true, kCache, false, 4},
  };
  for (const auto& c : cases) {
    SObject* root = put(nullptr, 0, nullptr);
    SObject* mask = put(root, 1, square);
    SObject* holder = put(root, 2, nullptr);
    SObject* inner = put(holder, 1, square);
    ASSERT_TRUE(holder->setMask(mask));
    ShapeColor* slot = nullptr;
    holder->renderMask(&raster, mask, &slot, nullptr);
    for (auto [n, bits, inUse] :
         {std::tuple{holder, c.holderBits, c.holderInUse}, std::tuple{mask, c.maskBits, c.maskInUse}}) {
      auto* cs = new CachedSurface(&window);
      cs->activeBits = bits;
      cs->inUseAsCache = inUse;
      n->setCachedSurface(cs);
      cs->release();
    }
    raster.clipEdges = 0;
    (c.fromHolder ? holder : inner)->reapplyClips(&raster);
    EXPECT_EQ(raster.clipEdges, c.edges) << c.name;
  }
}

}  // namespace
}  // namespace coreplayer
