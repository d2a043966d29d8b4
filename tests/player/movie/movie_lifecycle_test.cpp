// Reset, teardown and scratch entries of a movie, and the unloading of a placed clip.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::RecordingHost;

Bytes movieWithShape(uint16_t id, uint8_t marker) {
  Bytes body;
  tarro::testing::putU16(body, id);
  tarro::testing::putBytes(body, tarro::testing::rectRecord(0, 10, 0, 10));
  body.push_back(marker);
  return MovieBuilder().tag(2, body).showFrame().end().plain();
}

class LifecycleTest : public ::testing::Test {
 protected:
  ScriptPlayer* load(ScriptPlayer* m, const Bytes& file) {
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    for (int n = 0; n < 100 && m->doTag() == kTagExecuted; n++) {
    }
    return m;
  }
  RecordingHost host;
  tarro::testing::MovieTestEnv env;
};

TEST_F(LifecycleTest, ScriptVmMoviesKeepDefinitionsOverTheirOldBytes) {
  ScriptPlayer* m = load(env.movie(&host), movieWithShape(4, 0xAB));
  CharacterDef* def = m->findCharacter(4);
  ASSERT_NE(def, nullptr);
  int32_t length = def->dataLength;
  m->actionScript3 = true;
  m->reset();
  EXPECT_EQ(m->findCharacter(4), def) << "kept across the reset";
  EXPECT_EQ(m->totalLength, -1);
  EXPECT_EQ(m->currentFrame, -1);
  EXPECT_FALSE(m->actionScript3);
  // New content arrives in a new buffer; the kept definition still reads its own bytes.
  load(m, movieWithShape(5, 0xCD));
  ASSERT_NE(m->findCharacter(5), nullptr);
  ASSERT_NE(def->dataPointer(), nullptr);
  EXPECT_EQ(def->dataPointer()[length - 1], 0xAB);
  EXPECT_EQ(m->findCharacter(5)->dataPointer()[m->findCharacter(5)->dataLength - 1], 0xCD);

  ScriptPlayer* legacy = load(env.movie(&host), movieWithShape(4, 0xAB));
  legacy->reset();
  EXPECT_EQ(legacy->findCharacter(4), nullptr) << "legacy movies empty their dictionary";
  legacy->teardown();
  legacy->teardown();  // runs once
}

TEST_F(LifecycleTest, ScratchEntriesGrowOnlyWhenAskedForMore) {
  ScriptPlayer* m = env.movie(&host);
  uint64_t* first = m->scratchEntries(10);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m->scratchCount, 64);
  EXPECT_EQ(m->scratchEntries(64), first);
  uint64_t* bigger = m->scratchEntries(100);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger[99], 0u);
  EXPECT_EQ(m->scratchEntries(int64_t{1} << 40), nullptr);
  EXPECT_EQ(host.aborts, 1);
}

// A parent node holding one child clip.
class UnloadHost : public RecordingHost {
 public:
  bool describeChildNode(ScriptThread*, ClipSnapshot* out) override {
    *out = child;
    return true;
  }
  void removeChildNode(ScriptThread*, ScriptThread*, bool exact) override {
    calls.push_back({"removeChild", exact});
  }
  void placeObject(ScriptThread* t, PlaceInfo& info) override {
    RecordingHost::placeObject(t, info);
    placedKind = info.character->kind;
    placedId = info.character->id;
    info.placed = reinterpret_cast<SObject*>(this);
  }
  void rebindChildRecord(ScriptThread*, ScriptThread*, SObject* node) override {
    calls.push_back({"rebind"});
  }
  ClipSnapshot child;
  uint32_t placedKind = 0;
  uint16_t placedId = 0;
};

TEST(UnloadChild, KeepInstanceLeavesAnEmptyClipWithTheSameNameAndTransform) {
  UnloadHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* parent = env.movie(&host);
  Bytes file = movieWithShape(4, 0);
  parent->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  ScriptPlayer* child = env.movie(&host);
  host.child.depth = 17;
  host.child.matrix = MATRIX::translation(100, 200);
  host.child.name = 0x51;
  host.child.nameIsString = true;

  ScriptThread::unloadChild(parent, child, false, true);
  EXPECT_EQ(host.count("removeChild"), 1);
  EXPECT_TRUE(host.placements.empty());

  ScriptThread::unloadChild(parent, child, true, false);
  ASSERT_EQ(host.placements.size(), 1u);
  const PlaceInfo& p = host.placements[0];
  EXPECT_EQ(p.depth, 17);
  EXPECT_EQ(p.name, 0x51u);
  EXPECT_EQ(p.matrix.tx, 100);
  EXPECT_EQ(p.matrix.ty, 200);
  EXPECT_EQ(p.flags, uint32_t{PlaceInfo::kCharacter | PlaceInfo::kMatrix | PlaceInfo::kName});
  EXPECT_EQ(host.placedKind, kSpriteChar);
  EXPECT_EQ(host.placedId, kEmptyClipId);
  EXPECT_EQ(host.count("remove"), 1);
  EXPECT_EQ(host.count("rebind"), 1);
}

// The empty clip keeps the clip's clip depth, and from version 9 its blend mode and bitmap cache.
TEST(UnloadChild, KeepInstanceCarriesTheClipDepthAndTheVersionNineMarks) {
  for (uint8_t version : {8, 9}) {
    UnloadHost host;
    tarro::testing::MovieTestEnv env;
    ScriptPlayer* parent = env.movie(&host);
    Bytes body;
    tarro::testing::putU16(body, 4);
    tarro::testing::putBytes(body, tarro::testing::rectRecord(0, 10, 0, 10));
    body.push_back(0);
    Bytes file = MovieBuilder().version(version).tag(2, body).showFrame().end().plain();
    parent->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    ScriptPlayer* child = env.movie(&host);
    host.child.clipDepth = 6;
    host.child.blendMode = 3;
    host.child.cacheAsBitmap = true;
    ScriptThread::unloadChild(parent, child, true, false);
    ASSERT_EQ(host.placements.size(), 1u) << int(version);
    const PlaceInfo& p = host.placements[0];
    EXPECT_EQ(p.clipDepth, 6);
    EXPECT_TRUE(p.flags & PlaceInfo::kClipDepth);
    EXPECT_EQ(p.blendMode, version > 8 ? 3 : 1) << int(version);
    EXPECT_EQ((p.flags & PlaceInfo::kBitmapCache) != 0, version > 8) << int(version);
  }
}

}  // namespace
}  // namespace coreplayer
