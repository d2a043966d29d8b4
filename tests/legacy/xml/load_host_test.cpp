// The player's load host at the end of a legacy movie's load: the movie's legacy object hears
// onLoad(success) as content's own handler would; a sound holder (kind 9) hears nothing there, and a movie
// without an object gets none made.
#include <gtest/gtest.h>

#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/script_player.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

class LoadHostTest : public NativesWorld {};

TEST_F(LoadHostTest, TheMoviesObjectHearsOnLoad) {
  LegacyPlayer& w = w8();
  const ScriptAtom onLoad = w.recorder("onLoad");
  coreplayer::ScriptPlayer* root = w.playing().root();
  w.run([&] {
    coreplayer::ScriptObject* object = w.bridge().host().movieObject(root);
    ASSERT_NE(object, nullptr);
    object->setSlot(w.name16("onLoad"), onLoad, 0);
    w.player()->loadHost()->callOnLoad(root, true);
    w.player()->loadHost()->callOnLoad(root, false);
    const uint8_t kind = object->kind;
    object->kind = coreplayer::kObjectSound;
    w.player()->loadHost()->callOnLoad(root, true);
    object->kind = kind;
  });
  ASSERT_EQ(w.log.size(), 2u);
  EXPECT_EQ(w.log[0].substr(w.log[0].rfind(' ')), " true");
  EXPECT_EQ(w.log[1].substr(w.log[1].rfind(' ')), " false");
}

}  // namespace
}  // namespace tarro::testing
