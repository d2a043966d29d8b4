// The stage hooks without a launched stage: the full-screen size by orientation mode, the answers of a
// worker's stage, and the main stage's rule for the full-screen source rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ios/app/swf_player.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/player/stage_hooks.h"
#include "player/movie/timeline/script_player.h"
#include "vm/gc/rc_object.h"

namespace ios {
namespace {

TEST(StageHooksSizes, TheFullScreenSizeFollowsTheOrientationMode) {
  const struct {
    int32_t width, height, mode;
    uint32_t w, h;
  } cases[] = {{768, 1024, 0, 768, 1024}, {1024, 768, 0, 1024, 768}, {768, 1024, 1, 768, 1024},
               {1024, 768, 1, 768, 1024}, {768, 1024, 2, 1024, 768}, {1024, 768, 2, 1024, 768},
               {-5, 10, 0, 0, 10}};
  for (const auto& c : cases) {
    uint32_t w = 0, h = 0;
    StageHooks::fullScreenSizeFor(c.width, c.height, c.mode, &w, &h);
    EXPECT_EQ(w, c.w) << c.width << "x" << c.height << " mode " << c.mode;
    EXPECT_EQ(h, c.h) << c.width << "x" << c.height << " mode " << c.mode;
  }
}

TEST(StageHooksWorker, AWorkersStageCannotChangeItsDisplayOrOrientation) {
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  CTPlayer* player = host->player();
  player->enter([&] {
    StageHooks* hooks = QZgc::newRC<StageHooks>(player->gc, nullptr, nullptr, player, true);
    EXPECT_TRUE(hooks->isWorker());
    EXPECT_EQ(hooks->setDisplayState(StageHooks::kFullScreen), 3200);
    EXPECT_EQ(hooks->setDisplayState(StageHooks::kNormal), 3200);
    EXPECT_EQ(hooks->deviceOrientation(), "default");
    EXPECT_EQ(hooks->orientation(), "default");
    EXPECT_FALSE(hooks->autoOrients());
    std::vector<std::string> names{"x"};
    EXPECT_FALSE(hooks->supportedOrientations(&names)) << "null";
    EXPECT_FALSE(hooks->gpuMode());
    EXPECT_FALSE(hooks->allowsFullScreen());
    // A worker's stage applies a source rectangle whatever the root content's version; a negative width
    // unsets it.
    const coreplayer::SRECT r{10, 110, 20, 70};
    hooks->setFullScreenSourceRect(&r);
    coreplayer::SRECT out;
    ASSERT_TRUE(hooks->fullScreenSourceRect(&out));
    EXPECT_EQ(out, r);
    const coreplayer::SRECT negative{10, 5, 20, 70};
    hooks->setFullScreenSourceRect(&negative);
    EXPECT_FALSE(hooks->fullScreenSourceRect(&out));
    EXPECT_TRUE(player->fullScreenSourceRect.isEmpty());
  });
  SWFPlayer::destroyInstance();
}

// The main stage applies a full-screen source rectangle only for root content of version 16 or lower (a
// newer root leaves the stored one as it was); a null rectangle unsets it. It offers one Stage3D layer, a
// worker's stage none.
TEST(StageHooksMain, TheSourceRectangleIsAppliedOnlyForRootContentOfVersion16OrLower) {
  SWFPlayer* host = SWFPlayer::instance(false);
  ASSERT_NE(host, nullptr);
  CTPlayer* player = host->player();
  player->enter([&] {
    coreplayer::ScriptPlayer* root = player->rootMovie();
    ASSERT_NE(root, nullptr);
    StageHooks* hooks = QZgc::newRC<StageHooks>(player->gc, nullptr, nullptr, player, false);
    EXPECT_EQ(hooks->stage3DCount(), 1);
    EXPECT_EQ(QZgc::newRC<StageHooks>(player->gc, nullptr, nullptr, player, true)->stage3DCount(), 0);
    const coreplayer::SRECT r{10, 110, 20, 70};
    coreplayer::SRECT out;
    root->swfVersion = 17;
    hooks->setFullScreenSourceRect(&r);
    EXPECT_FALSE(hooks->fullScreenSourceRect(&out)) << "version 17";
    root->swfVersion = 16;
    hooks->setFullScreenSourceRect(&r);
    ASSERT_TRUE(hooks->fullScreenSourceRect(&out));
    EXPECT_EQ(out, r);
    root->swfVersion = 17;
    hooks->setFullScreenSourceRect(nullptr);
    EXPECT_TRUE(hooks->fullScreenSourceRect(&out)) << "left as it was";
    root->swfVersion = 16;
    hooks->setFullScreenSourceRect(nullptr);
    EXPECT_FALSE(hooks->fullScreenSourceRect(&out));
  });
  SWFPlayer::destroyInstance();
}

}  // namespace
}  // namespace ios
