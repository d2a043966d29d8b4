// A Sprite subclass linked to a button symbol, in the real player: the probe movie also defines a button
// (character 6) bound to displaytest.ButtonSprite, a Sprite. Making one is refused as invalid content
// (InvalidSWFError 2136), which closes the player, so that no button is made after it either.
#include <vector>

#include "displaytest_movie/displaytest_movie_natives.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/display/probe_movie.h"
#include "tests/support/compiled_stub.h"

namespace natives_testing {
namespace {

class ButtonLinkTest : public ProbeMovie {
 protected:
  static constexpr uint16_t kSquare = 5, kButton = 6;

  static std::vector<uint8_t> linkedButtonMovie() {
    using namespace tarro::movie_tags;
    SwfWriter w = header(10, 4000, 3000, 30, 1);
    fileAttributes(w, kScriptVmContent);
    doAbc(w, tarro::support::stubOf(displaytest_movie::record));
    square(w, kSquare, 400, 0x20A040);
    legacyButton(w, kButton, {{kRecordUp | kRecordHitTest, kSquare}});
    symbolClass(w, {{0, "displaytest.ProbeMain"}, {kButton, "displaytest.ButtonSprite"}});
    showFrame(w);
    return finish(w);
  }
};

TEST_F(ButtonLinkTest, ASpriteClassLinkedToAButtonIsInvalidContentAndLaterButtonsFailToo) {
  int32_t spriteError = -1, laterButtonError = -1, buttonBefore = -1;
  bool invalidSwfError = false;
  ASSERT_TRUE(play(linkedButtonMovie(), [&] {
    korvex::ClassClosure* button = toplevel->platformClass(scripts_platform_ids::kClass_SimpleButton);
    buttonBefore = errorOf([&] { construct(button); });
    korvex::ClassClosure* linked =
        toplevel->resolveClassByName(core->domainEnvOfMovie(movie.root()), "displaytest.ButtonSprite");
    ASSERT_NE(linked, nullptr);
    spriteError = errorOf([&] { construct(linked); });
    invalidSwfError = toplevel->platformClass(scripts_platform_ids::kClass_InvalidSWFError)->isType(thrown);
    laterButtonError = errorOf([&] { construct(button); });
  }));
  EXPECT_EQ(buttonBefore, -1) << "a button is made while the content is sound";
  EXPECT_EQ(spriteError, 2136);
  EXPECT_TRUE(invalidSwfError);
  EXPECT_EQ(laterButtonError, 2136) << "the content stays invalid";
  EXPECT_TRUE(movie.p->quitRequested) << "the player closes";
}

}  // namespace
}  // namespace natives_testing
