// The character dictionary through its definition tags: first definition wins, the add-on tags fill only
// what is empty, retirement, and the header fields each definition records.
#include <gtest/gtest.h>

#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::putBytes;
using tarro::testing::putU16;
using tarro::testing::RecordingHost;
using tarro::testing::rectRecord;

Bytes idAnd(uint16_t id, const Bytes& rest) {
  Bytes body;
  putU16(body, id);
  putBytes(body, rest);
  return body;
}

class DictionaryTest : public ::testing::Test {
 protected:
  ScriptPlayer* play(MovieBuilder& b) {
    Bytes file = b.showFrame().end().plain();
    ScriptPlayer* m = env.movie(&host);
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    for (int i = 0; i < 200 && m->doTag() == kTagExecuted; i++) {
    }
    return m;
  }

  RecordingHost host;
  tarro::testing::MovieTestEnv env;
};

TEST_F(DictionaryTest, FirstDefinitionOfAnIdWins) {
  MovieBuilder b;
  b.tag(2, idAnd(7, rectRecord(0, 100, 0, 50))).tag(2, idAnd(7, rectRecord(0, 999, 0, 999)));
  b.tag(2, idAnd(7 + 128, rectRecord(0, 300, 0, 30)));  // same chain, other id
  ScriptPlayer* m = play(b);
  CharacterDef* def = m->findCharacter(7);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->bounds.xmax, 100);
  EXPECT_EQ(def->renderBounds, def->bounds);
  EXPECT_EQ(def->kind, kShapeChar);
  EXPECT_EQ(def->tagCode, 2);
  ASSERT_NE(m->findCharacter(135), nullptr);
  EXPECT_EQ(m->findCharacter(135)->bounds.xmax, 300);
  EXPECT_EQ(m->findCharacter(8), nullptr);
}

TEST_F(DictionaryTest, AnImportAliasNeverReachesADefinitionThatWasFreed) {
  MovieBuilder b;
  b.tag(2, idAnd(7, rectRecord(0, 100, 0, 50)));
  ScriptPlayer* exporter = play(b);
  ScriptPlayer* importer = env.movie(&host);
  CharacterDef* alias = importer->createCharacter(40);
  alias->init(importer, 40, kImportAliasChar, 57);
  alias->setImport(exporter->findCharacter(7));
  EXPECT_EQ(importer->findCharacter(40), exporter->findCharacter(7));

  exporter->reset();  // the exporter's definitions go, the movie stays
  exporter->freeDictionary();
  EXPECT_EQ(importer->findCharacter(40), nullptr);
  exporter->teardown();  // and now the movie itself
  EXPECT_EQ(importer->findCharacter(40), nullptr);
}

TEST_F(DictionaryTest, ButtonSoundsAndTransformsFillOnlyEmptyButtons) {
  MovieBuilder b;
  b.tag(34, idAnd(1, {0x01, 0xAA})).tag(2, idAnd(2, rectRecord(0, 1, 0, 1)));
  b.tag(17, idAnd(1, {0x11, 0x11})).tag(17, idAnd(1, {0x22, 0x22, 0x22})).tag(17, idAnd(2, {0x33}));
  b.tag(23, idAnd(1, {0x44}));
  ScriptPlayer* m = play(b);
  CharacterDef* button = m->findCharacter(1);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->kind, kButtonChar);
  EXPECT_EQ(button->kindData.button.flags, 0x01);
  EXPECT_EQ(button->kindData.button.sounds.length, 2) << "the second DefineButtonSound is ignored";
  EXPECT_EQ(m->bufferData()[button->kindData.button.sounds.position], 0x11);
  EXPECT_EQ(button->kindData.button.colorTransform.length, 1);
  EXPECT_EQ(host.aborts, 0);
}

TEST_F(DictionaryTest, FreeCharacterRetiresABitmapAndReleasesItsImage) {
  MovieBuilder b;
  Bytes jpeg(20, 0xD8);
  b.tag(21, idAnd(3, jpeg), true).tag(3, idAnd(3, {}));
  Bytes file = b.showFrame().end().plain();
  ScriptPlayer* m = env.movie(&host);
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  ASSERT_EQ(m->doTag(), kTagExecuted);
  CharacterDef* def = m->findCharacter(3);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(host.images, 1);
  EXPECT_EQ(def->dataLength, 28) << "from the long tag header on";
  EXPECT_EQ(def->dataPointer()[0] | def->dataPointer()[1] << 8, 21 << 6 | 0x3F);
  ASSERT_EQ(m->doTag(), kTagExecuted);
  EXPECT_EQ(m->findCharacter(3), nullptr);
  EXPECT_EQ(m->retired, def);
  EXPECT_EQ(def->id, kRetiredId);
  EXPECT_EQ(host.images, 0);
}

TEST_F(DictionaryTest, VideoFramesLandModuloTheFrameCount) {
  MovieBuilder b;
  b.tag(60, idAnd(5, {3, 0, 64, 0, 32, 0, 0x07, 2}));
  b.tag(61, idAnd(5, {3, 0, 0xAB, 0xCD})).tag(61, idAnd(5, {1, 0, 0xEF}));
  ScriptPlayer* m = play(b);
  CharacterDef* video = m->findCharacter(5);
  ASSERT_NE(video, nullptr);
  auto& v = video->kindData.video;
  EXPECT_EQ(v.frameCount, 3);
  EXPECT_EQ(video->bounds, (SRECT{0, 64 * 20, 0, 32 * 20}));
  EXPECT_EQ(v.flags, 0x06);
  EXPECT_EQ(v.codec, 2);
  EXPECT_EQ(v.lastDecoded, -1);
  EXPECT_EQ(v.frameSizes[0], 2);
  EXPECT_EQ(m->bufferData()[v.framePositions[0]], 0xAB);
  EXPECT_EQ(v.frameSizes[1], 1);
  EXPECT_EQ(v.framePositions[2], 0);
}

TEST_F(DictionaryTest, DefinitionHeaders) {
  MovieBuilder b;
  Bytes shape4 = rectRecord(-10, 10, -10, 10);
  putBytes(shape4, rectRecord(-5, 5, -5, 5));
  shape4.push_back(0x03);
  b.tag(83, idAnd(1, shape4));
  Bytes morph2 = rectRecord(0, 1, 0, 1);
  for (int32_t v : {2, 3, 4}) putBytes(morph2, rectRecord(0, v, 0, v));
  morph2.push_back(0x01);
  b.tag(84, idAnd(2, morph2));
  b.tag(39, idAnd(3, {4, 0, 0x01, 0x02, 0x03}));
  b.tag(87, idAnd(4, {0, 0, 0, 0, 'b', 'i', 'n'}));
  b.tag(37, idAnd(6, [] {
          Bytes r = rectRecord(0, 10, 0, 10);
          r.push_back(0);
          r.push_back(0x01);  // use outlines
          return r;
        }()));
  b.tag(37, idAnd(7, [] {
          Bytes r = rectRecord(0, 10, 0, 10);
          r.push_back(0);
          r.push_back(0);
          return r;
        }()));
  b.tag(74, idAnd(7, {0x11, 0x22})).tag(78, idAnd(1, rectRecord(1, 2, 3, 4)));
  ScriptPlayer* m = env.movie(&host);
  m->window = reinterpret_cast<Window*>(&host);  // any window: only its presence is tested
  Bytes file = b.showFrame().end().plain();
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
  for (int i = 0; i < 50 && m->doTag() == kTagExecuted; i++) {
  }
  EXPECT_EQ(host.aborts, 0);
  CharacterDef* s = m->findCharacter(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->bounds.xmax, 10);
  EXPECT_EQ(s->renderBounds.xmax, 5);
  EXPECT_EQ(s->kindData.shape.flags, 0x03);
  EXPECT_EQ(s->dataLength, 0);
  EXPECT_TRUE(s->scalingGrid.present());
  CharacterDef* morph = m->findCharacter(2);
  ASSERT_NE(morph, nullptr);
  EXPECT_EQ(morph->kind, kMorphShapeChar);
  EXPECT_EQ(morph->kindData.morph.endBounds.xmax, 2);
  EXPECT_EQ(morph->renderBounds.xmax, 3);
  EXPECT_EQ(morph->kindData.morph.endRenderBounds.xmax, 4);
  EXPECT_EQ(morph->kindData.morph.flags, 0x01);
  CharacterDef* sprite = m->findCharacter(3);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->kindData.sprite.frameCount, 4u);
  EXPECT_EQ(sprite->kindData.sprite.tagBytes, 3u);
  CharacterDef* binary = m->findCharacter(4);
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->dataLength, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary->dataPointer()), 3), "bin");
  EXPECT_EQ(host.count("platformText"), 1) << "only the text field without outlines";
  EXPECT_EQ(m->findCharacter(7)->kindData.editText.textSettings.length, 2);
}

TEST_F(DictionaryTest, InitActionRunsOncePerSprite) {
  MovieBuilder b;
  b.tag(39, idAnd(3, {1, 0, 0x01, 0x00})).tag(59, idAnd(3, {0x07, 0x00})).tag(59, idAnd(3, {0x07, 0x00}));
  b.tag(59, idAnd(9, {0x07, 0x00}));
  ScriptPlayer* m = play(b);
  EXPECT_EQ(host.count("initAction"), 1);
  EXPECT_EQ(m->findCharacter(3)->kindData.sprite.initMark, 1u);
}

TEST_F(DictionaryTest, ShortIdAbortsAfterTheTag) {
  MovieBuilder b;
  b.tag(9, Bytes(40, 0)).tag(2, {0x01});
  ScriptPlayer* m = play(b);
  EXPECT_TRUE(host.aborting);
  EXPECT_EQ(m->streamState, kStreamRefused);
}

}  // namespace
}  // namespace coreplayer
