// The render walk: clip brackets, masks, blend levels and the quit request, against a recording raster.
#include <gtest/gtest.h>

#include "tests/player/movie/render_fixture.h"

namespace coreplayer {
namespace {

using testing::RenderNodeTest;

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

}  // namespace
}  // namespace coreplayer
