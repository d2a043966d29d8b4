// The placement tags read into placement records, and clip duplication, over built movies.
#include <gtest/gtest.h>

#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::putU16;
using tarro::testing::RecordingHost;

Bytes shapeBody(uint16_t id) {
  Bytes body;
  putU16(body, id);
  tarro::testing::putBytes(body, tarro::testing::rectRecord(0, 100, 0, 100));
  body.push_back(0);
  return body;
}

// A movie with shape 4 and bitmap 9 defined, then the given tags and the end.
Bytes movieWith(const std::vector<std::pair<int, Bytes>>& tags) {
  MovieBuilder b;
  b.tag(2, shapeBody(4)).tag(20, {9, 0, 5, 1, 0, 1, 0, 0, 0, 0, 0, 0}, true);
  for (const auto& [code, body] : tags) b.tag(code, body);
  return b.showFrame().end().plain();
}

class PlaceObjectTest : public ::testing::Test {
 protected:
  ScriptPlayer* play(const Bytes& file, bool as3 = false) {
    ScriptPlayer* m = env.movie(&host);
    m->actionScript3 = as3;
    m->securityContextAS3 = as3;
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    m->actionScript3 = as3;
    m->securityContextAS3 = as3;
    for (int n = 0; n < 100; n++) {
      int32_t r = m->doTag();
      if (r != kTagExecuted) break;
    }
    return m;
  }

  RecordingHost host;
  tarro::testing::MovieTestEnv env;
};

TEST_F(PlaceObjectTest, PlaceObjectReadsCharacterDepthMatrixAndOptionalColorTransform) {
  // id 4, depth 3, an identity matrix record.
  Bytes withCx = {4, 0, 3, 0, 0x00};
  Bytes cx = {0x00};  // no multiply, no add, 0 bits
  Bytes both = withCx;
  both.insert(both.end(), cx.begin(), cx.end());
  play(movieWith({{4, {4, 0, 3, 0, 0}}, {4, both}, {4, {5, 0, 1, 0, 0}}}));
  ASSERT_EQ(host.placements.size(), 2u) << "id 5 is not defined";
  EXPECT_EQ(host.placements[0].flags, 0x06u);
  EXPECT_EQ(host.placements[0].depth, 3);
  EXPECT_EQ(host.placements[0].character->id, 4);
  EXPECT_EQ(host.placements[1].flags, 0x0Eu);
  EXPECT_EQ(host.aborts, 0);

  RecordingHost shortHost;
  host.calls.clear();
  ScriptPlayer* m = env.movie(&shortHost);
  Bytes file = movieWith({{4, {4}}});
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  for (int n = 0; m->doTag() == kTagExecuted && n < 100; n++) {
  }
  EXPECT_EQ(shortHost.aborts, 1);
  EXPECT_TRUE(shortHost.placements.empty());
  env.destroy(m);
}

TEST_F(PlaceObjectTest, PlaceObject2MovesPlacesOrPlacesNothing) {
  Bytes named = {0x02 | 0x10 | 0x20 | 0x40, 2, 0, 4, 0, 0x34, 0x12, 'b', 'o', 'x', 0, 7, 0};
  play(movieWith({
      {26, {0x01, 7, 0}},        // move only
      {26, {0x04, 8, 0, 0x00}},  // a matrix but neither move nor character
      {26, {0x02, 9, 0, 5, 0}},  // character not in the dictionary
      {26, named},
  }));
  ASSERT_EQ(host.placements.size(), 2u);
  EXPECT_EQ(host.count("modify"), 1);
  EXPECT_EQ(host.placements[0].depth, 7);
  EXPECT_EQ(host.placements[0].character, nullptr);
  const PlaceInfo& p = host.placements[1];
  EXPECT_EQ(p.ratio, 0x1234);
  EXPECT_EQ(p.clipDepth, 7);
  ASSERT_EQ(host.names.size(), 1u);
  EXPECT_EQ(host.names[0], "box");
  EXPECT_NE(p.name, kAtomUndefined);
  EXPECT_EQ(p.version, 13u);
  EXPECT_EQ(host.aborts, 0);
}

TEST_F(PlaceObjectTest, ClassNameOutsideTheScriptVmIsConsumedAndIgnored) {
  // PlaceObject3: character + class name; the character id follows the name.
  play(movieWith({{70, {0x02, 0x08, 1, 0, 'S', 'k', 'y', 0, 4, 0}}}));
  EXPECT_EQ(host.count("class Sky"), 0);
  ASSERT_EQ(host.placements.size(), 1u);
  EXPECT_EQ(host.placements[0].character->id, 4);
}

TEST_F(PlaceObjectTest, ScriptVmClassWithImagePlacesABitmapWrapper) {
  ScriptPlayer* m = env.movie(&host);
  Bytes file = movieWith(
      {{70, {0x00, 0x08 | 0x10, 1, 0, 'P', 'i', 'c', 0}}, {70, {0x00, 0x08 | 0x10, 2, 0, 'S', 'h', 'p', 0}}});
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  m->actionScript3 = m->securityContextAS3 = true;
  ASSERT_EQ(m->doTag(), kTagExecuted);
  ASSERT_EQ(m->doTag(), kTagExecuted);
  host.classCharacter = m->findCharacter(9);
  ASSERT_EQ(m->doTag(), kTagExecuted);
  host.classCharacter = m->findCharacter(4);  // not a bitmap: nothing
  ASSERT_EQ(m->doTag(), kTagExecuted);
  ASSERT_EQ(host.placements.size(), 1u);
  EXPECT_EQ(host.count("class Pic"), 1);
  EXPECT_EQ(host.count("class Shp"), 1);
  EXPECT_EQ(host.calls.back().what, "class Shp");
}

TEST_F(PlaceObjectTest, DamagedOptionalFieldsPlaceNothing) {
  struct Case {
    const char* what;
    Bytes body;
  } cases[] = {
      {"opaque background of 3 bytes", {0x02, 0x40, 1, 0, 4, 0, 0xFF, 0xFF, 0xFF}},
      {"name without its terminator", {0x22, 0x00, 1, 0, 4, 0, 'a', 'b'}},
      {"unknown filter id", {0x02, 0x01, 1, 0, 4, 0, 1, 42}},
  };
  for (const Case& c : cases) {
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    Bytes file = movieWith({{70, c.body}});
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    for (int n = 0; m->doTag() == kTagExecuted && n < 100; n++) {
    }
    EXPECT_TRUE(h.placements.empty()) << c.what;
    env.destroy(m);
  }
}

TEST_F(PlaceObjectTest, FiltersBlendModeClipActionsAndMetadata) {
  // PlaceObject3: character, filters (one blur), blend mode 3, visible 0, opaque background.
  Bytes po3 = {
      0x02, 0x01 | 0x02 | 0x20 | 0x40, 1, 0, 4, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 3, 0, 0x11, 0x22, 0x33,
      0x44};
  Bytes actions = {0x82, 2, 0, 4, 0, 0xAA, 0xBB, 0xCC};
  Bytes po4 = {0x02, 0x00, 3, 0, 4, 0, 0x0A, 0x01};
  play(movieWith({{70, po3}, {26, actions}, {94, po4}, {94, {0x02, 0x00, 4, 0, 4, 0}}}));
  ASSERT_EQ(host.placements.size(), 4u);
  EXPECT_EQ(host.placements[0].blendMode, 3);
  EXPECT_EQ(host.placements[0].visible, 0);
  EXPECT_EQ(host.placements[0].opaqueBackground, 0x44332211u);
  EXPECT_EQ(host.placements[1].clipActionsLength, 3);
  EXPECT_EQ(host.count("metadata"), 0) << "outside the script VM";

  RecordingHost as3Host;
  host.placements.clear();
  ScriptPlayer* m = env.movie(&as3Host);
  Bytes file = movieWith({{26, actions}, {94, po4}, {94, {0x02, 0x00, 4, 0, 4, 0}}});
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  m->actionScript3 = m->securityContextAS3 = true;
  for (int n = 0; m->doTag() == kTagExecuted && n < 100; n++) {
  }
  ASSERT_EQ(as3Host.placements.size(), 3u);
  EXPECT_EQ(as3Host.placements[0].clipActionsLength, 0) << "clip actions ignored in script VM content";
  EXPECT_EQ(as3Host.count("metadata"), 1) << "only the tag with bytes left";
  env.destroy(m);
}

TEST_F(PlaceObjectTest, BitmapPlacementAndTabIndex) {
  Bytes place = {9, 0, 6, 0};
  tarro::testing::putBytes(place, tarro::testing::rectRecord(0, 200, 0, 100));
  play(movieWith({{85, place}, {85, {4, 0, 6, 0, 0}}, {66, {6, 0, 3, 0}}}));
  ASSERT_EQ(host.placements.size(), 1u) << "shape 4 is not a bitmap";
  EXPECT_EQ(host.placements[0].depth, 6);
  EXPECT_EQ(host.placements[0].flags, 0x02u);
  ASSERT_EQ(host.count("tabIndex"), 1);
  for (const auto& c : host.calls) {
    if (c.what != "tabIndex") continue;
    EXPECT_EQ(c.a, 6);
    EXPECT_EQ(c.b, 3);
  }
}

// A display list stand-in for duplication: one source clip.
class DuplicatingHost : public RecordingHost {
 public:
  bool describeClip(ScriptThread* source, ClipSnapshot* out) override {
    if (!source) return false;
    *out = snapshot;
    return true;
  }
  void placeObject(ScriptThread* t, PlaceInfo& info) override {
    RecordingHost::placeObject(t, info);
    wrapperKind = info.character->kind;
    info.placed = reinterpret_cast<SObject*>(&snapshot);
  }
  void copyClipState(SObject* node, ScriptThread*) override { calls.push_back({"copyState"}); }
  ClipSnapshot snapshot;
  uint32_t wrapperKind = 0;
};

TEST(DuplicateClip, KeepsTransformAndCopiesSynthesisedCharacters) {
  DuplicatingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* m = env.movie(&host);
  CharacterDef* shape = m->createCharacter(4);
  host.snapshot.character = shape;
  host.snapshot.matrix = MATRIX::translation(30, 40);
  host.snapshot.clipDepth = 5;
  SObject* node = ScriptThread::duplicateClip(m, m, 0x31, 12, 0x41);
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(host.placements.size(), 1u);
  const PlaceInfo& p = host.placements[0];
  EXPECT_EQ(p.flags, uint32_t{PlaceInfo::kCharacter | PlaceInfo::kMatrix | PlaceInfo::kPlacedByScript |
                              PlaceInfo::kName | PlaceInfo::kClipDepth});
  EXPECT_EQ(p.matrix.tx, 30);
  EXPECT_EQ(p.name, 0x41u);
  EXPECT_EQ(p.depth, 12);
  EXPECT_EQ(host.count("remove"), 1);
  EXPECT_EQ(host.count("copyState"), 1);

  CharacterDef* wrapper = createBitmapWrapper(m->createCharacter(9));
  host.snapshot.character = wrapper;
  ScriptThread::duplicateClip(m, m, kAtomUndefined, 13, 0x41);
  EXPECT_NE(host.placements[1].character, wrapper) << "the copy owns a copy of the character";
  EXPECT_EQ(host.wrapperKind, kPlacedBitmapChar);
  freeSynthesizedCharacter(wrapper);
}

}  // namespace
}  // namespace coreplayer
