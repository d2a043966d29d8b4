// The player's load host at the end of a legacy movie's load: the movie's legacy object hears
// onLoad(success) as content's own handler would; a sound holder (kind 9) hears nothing there, and a movie
// without an object gets none made. A data load's end hands its text to the onData of the object the load
// answers to: an XML document whose onData is class 253's parse takes the text as its tree, a variables
// object whose onData is class 301's decode its variables, and a failed load gives undefined.
#include <gtest/gtest.h>

#include "player/core/player/legacy_loads.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/timeline/script_player.h"
#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

class LoadHostTest : public XmlWorld {
 protected:
  // A data load of `text` (none: a failed load) through the movie load of a new movie, answering to
  // `target`. Inside run.
  static void deliver(LegacyPlayer& w, coreplayer::ScriptObject* target, const std::string* text) {
    auto* host = dynamic_cast<coreplayer::PlayerLoadHost*>(w.player()->loadHost());
    ASSERT_NE(host, nullptr);
    coreplayer::ScriptPlayer* movie = w.keep(coreplayer::ScriptPlayer::create(w.player()->gc, w.player()));
    host->setDataTarget(movie, coreplayer::LegacyLoadTarget::of(w.player(), target));
    coreplayer::MovieLoad load(movie, host, coreplayer::LegacyTarget::kObject);
    load.responseStarted();
    if (text) load.receiveData(reinterpret_cast<const uint8_t*>(text->data()), int32_t(text->size()));
    load.endOfContent();
    load.streamDone(text != nullptr, 8);
  }
};

TEST_F(LoadHostTest, TheMoviesObjectHearsOnLoad) {
  LegacyPlayer& w = world(8);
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

TEST_F(LoadHostTest, ADataLoadEndsInTheTargetsOnData) {
  LegacyPlayer& w = world(8);
  const ScriptAtom onData = w.recorder("onData");
  w.run([&] {
    const ScriptAtom doc = construct("XML", {});
    coreplayer::atomObject(doc)->setSlot(w.name16("onData"), w.native(253, 12), 0);
    const std::string served = "<list><item id=\"1\">one</item></list>";
    deliver(w, coreplayer::atomObject(doc), &served);
    EXPECT_EQ(text(method(doc, "toString", {})), served);

    coreplayer::ScriptObject* vars = object();
    vars->setSlot(w.name16("onData"), w.native(301, 3), 0);
    const std::string answer = "x=5&y=six";
    deliver(w, vars, &answer);
    ScriptAtom x = coreplayer::kUndefinedValue, y = coreplayer::kUndefinedValue;
    w.bridge().getPropertyByName(vars, "x", &x, 0, nullptr);
    w.bridge().getPropertyByName(vars, "y", &y, 0, nullptr);
    EXPECT_EQ(text(x), "5");
    EXPECT_EQ(text(y), "six");

    coreplayer::ScriptObject* failing = object();
    failing->setSlot(w.name16("onData"), onData, 0);
    deliver(w, failing, nullptr);
    // A movie without a target hears nothing.
    coreplayer::ScriptPlayer* stray = w.keep(coreplayer::ScriptPlayer::create(w.player()->gc, w.player()));
    w.player()->loadHost()->deliverOnData(stray, &answer);
  });
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0], "onData [type Object] undefined");
}

}  // namespace
}  // namespace tarro::testing
