// ScriptThread::doTag over built movies: state codes, the two stages, what is skipped and when it waits.
#include <gtest/gtest.h>

#include "tests/support/movie_builder.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

using tarro::testing::Bytes;
using tarro::testing::MovieBuilder;
using tarro::testing::RecordingHost;

Bytes shapeBody(uint16_t id, int32_t xmax) {
  Bytes body;
  tarro::testing::putU16(body, id);
  tarro::testing::putBytes(body, tarro::testing::rectRecord(0, xmax, 0, 100));
  body.push_back(0);  // shape records follow
  return body;
}

class TagExecutionTest : public ::testing::Test {
 protected:
  ScriptPlayer* load(const Bytes& file) {
    ScriptPlayer* m = env.movie(&host);
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    return m;
  }
  // doTag until it answers something other than 0; the number of tags executed goes to `executed`.
  int32_t run(ScriptThread* t, int* executed = nullptr) {
    int n = 0;
    int32_t r;
    while ((r = t->doTag()) == kTagExecuted && n < 1000) n++;
    if (executed) *executed = n;
    return r;
  }

  RecordingHost host;
  tarro::testing::MovieTestEnv env;
};

TEST_F(TagExecutionTest, EndAnswersTwoForeverWithoutMoving) {
  MovieBuilder b;
  b.tag(2, shapeBody(1, 50)).showFrame().end().tag(2, shapeBody(2, 50));
  ScriptPlayer* m = load(b.plain());
  int executed = 0;
  EXPECT_EQ(run(m, &executed), kTagEnded);
  EXPECT_EQ(executed, 3) << "the End tag itself answers 0";
  EXPECT_EQ(m->currentFrame, 0);
  int32_t at = m->parser.position;
  for (int i = 0; i < 3; i++) EXPECT_EQ(m->doTag(), kTagEnded);
  EXPECT_EQ(m->parser.position, at);
  EXPECT_EQ(m->findCharacter(2), nullptr);
}

TEST_F(TagExecutionTest, CorruptLongLengthAbortsThenAnswersAborted) {
  MovieBuilder b;
  b.tag(9, Bytes(40, 0)).raw({0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  host.aborting = false;  // the frame scan met the header first; the timeline must find it too
  EXPECT_EQ(m->doTag(), kTagExecuted);
  EXPECT_EQ(m->doTag(), kTagCorrupt);
  EXPECT_TRUE(host.aborting);
  EXPECT_EQ(m->doTag(), kTagAborted);
}

TEST_F(TagExecutionTest, CodesWithoutATagAreIgnored) {
  MovieBuilder b;
  for (int code : {67, 68, 80, 81, 254}) b.tag(code, Bytes(3, 0xFF));
  b.showFrame().end();
  ScriptPlayer* m = load(b.plain());
  int executed = 0;
  EXPECT_EQ(run(m, &executed), kTagEnded);
  EXPECT_EQ(executed, 7);
  EXPECT_EQ(host.calls.size(), 1u) << "the frame, and nothing for the five codes";
}

TEST_F(TagExecutionTest, DoActionIsSkippedWhileSeekingAndInScriptVmContent) {
  MovieBuilder b;
  b.tag(12, {0x07, 0x00}).showFrame().end();
  Bytes file = b.plain();
  struct Case {
    bool seeking;
    bool scriptVm;
    int actions;
  };
  for (Case c : {Case{false, false, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
    RecordingHost h;
    ScriptPlayer* m = env.movie(&h);
    m->pushStreamData(file.data(), static_cast<int32_t>(file.size()), nullptr, true);
    if (c.seeking) m->flags |= ScriptThread::kSeeking;
    m->securityContextAS3 = c.scriptVm;
    EXPECT_EQ(run(m), kTagEnded);
    EXPECT_EQ(h.count("action"), c.actions);
    EXPECT_EQ(h.count("frame"), 1);
    env.destroy(m);
  }
}

TEST_F(TagExecutionTest, IncompleteTagWaitsAndIsReadAgain) {
  MovieBuilder b;
  b.tag(9, Bytes(40, 0)).tag(2, shapeBody(1, 50)).showFrame().end();
  Bytes file = b.plain();
  ScriptPlayer* m = env.movie(&host);
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size() - 8), nullptr, true);
  EXPECT_EQ(m->doTag(), kTagExecuted);
  int32_t at = m->parser.position;
  EXPECT_EQ(m->doTag(), kTagWaiting);
  EXPECT_EQ(m->parser.position, at);
  m->pushStreamData(file.data() + file.size() - 8, 8, nullptr, true);
  EXPECT_EQ(run(m), kTagEnded);
  EXPECT_NE(m->findCharacter(1), nullptr);
}

TEST_F(TagExecutionTest, PendingImportWaitsUnlessStreamingSound) {
  MovieBuilder b;
  b.showFrame().end();
  ScriptPlayer* m = load(b.plain());
  host.importResolved = false;
  m->flags &= ~ScriptThread::kPlaying;
  EXPECT_EQ(m->doTag(), kTagWaiting);
  EXPECT_TRUE(m->flags & ScriptThread::kSeekWaits);
  EXPECT_EQ(m->currentFrame, -1);
  m->streamingSound = true;
  int executed = 0;
  EXPECT_EQ(run(m, &executed), kTagEnded);
}

TEST_F(TagExecutionTest, AuxiliaryPlayerRootRunsDefinitionsOnly) {
  MovieBuilder b;
  b.tag(2, shapeBody(4, 50)).tag(26, {0x02, 0x01, 0x00, 0x04, 0x00}).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  m->auxiliaryPlayer = true;
  EXPECT_EQ(run(m), kTagEnded);
  EXPECT_NE(m->findCharacter(4), nullptr);
  EXPECT_EQ(host.count("place"), 0);
  EXPECT_EQ(host.count("frame"), 0);
}

TEST_F(TagExecutionTest, ImageContentOnItsLastFrameEndsInsteadOfWaiting) {
  MovieBuilder b;
  b.frameCount(1).tag(9, Bytes(40, 0)).showFrame().end();
  Bytes file = b.plain();
  ScriptPlayer* m = env.movie(&host);
  m->actionScript3 = true;
  m->contentKind = kContentPng;
  m->pushStreamData(file.data(), static_cast<int32_t>(file.size() - 2), nullptr, true);
  EXPECT_EQ(run(m), kTagEnded);
}

TEST_F(TagExecutionTest, HandlerReadingPastItsTagAbortsThePlayer) {
  MovieBuilder b;
  b.tag(9, Bytes(40, 0)).tag(28, {}).showFrame().end();
  ScriptPlayer* m = load(b.plain());
  EXPECT_EQ(m->doTag(), kTagExecuted);
  EXPECT_EQ(m->doTag(), kTagAborted);
  EXPECT_EQ(m->streamState, kStreamRefused);
  EXPECT_EQ(m->doTag(), kTagAborted);
}

TEST_F(TagExecutionTest, ControlTagsReachTheirHandlers) {
  MovieBuilder b;
  Bytes label = {'i', 'n', 't', 'r', 'o', 0};
  b.tag(2, shapeBody(4, 50))
      .tag(43, label)
      .tag(28, {0x05, 0x00})
      .tag(26, {0x02, 0x01, 0x00, 0x04, 0x00})
      .tag(15, {1, 0, 0});
  b.tag(8, {}).tag(10, {1, 0}).tag(56, {0, 0}).tag(57, {0}).tag(65, {0, 0, 0, 0}).showFrame().end();
  ScriptPlayer* m = load(b.version(8).plain());
  EXPECT_EQ(run(m), kTagEnded);
  ASSERT_NE(m->currentLabel(), nullptr);
  EXPECT_STREQ(m->currentLabel(), "intro");
  ASSERT_EQ(host.count("remove"), 1);
  EXPECT_EQ(host.calls[0].a, 5);
  EXPECT_EQ(host.count("place"), 1);
  EXPECT_EQ(host.count("sound"), 1);
  EXPECT_EQ(host.count("font"), 1);
  EXPECT_EQ(host.count("export"), 1);
  EXPECT_EQ(host.count("import"), 0) << "ImportAssets from version 8 does nothing";
  EXPECT_EQ(host.count("timeout"), 1);
}

}  // namespace
}  // namespace coreplayer
