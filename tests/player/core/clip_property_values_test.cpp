// Built-in clip properties as first-engine values, read and written through the legacy bridge's property
// and variable paths: the name table reaches the player's getter and setter, values are converted by the
// property's kind, and read-only or frame properties behave by object kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/clip_properties.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class ClipPropertyValues : public ::testing::Test {
 protected:
  void SetUp() override {
    p = world.makePlayer();
    root = p->rootMovie();
    root->swfVersion = 6;
    root->setRootMovie(root, false);
    node = SObject::create(p->gc);
    node->flags |= SObject::kVisible;
    clipThread = ScriptThread::create(p->gc, p);
    clipThread->setRootMovie(root, false);
    clipThread->displayNode = node;
    clipThread->frameCount = 7;
    clipThread->currentFrame = 2;
    node->setTimeline(clipThread, false);
    clip = DisplayScriptObject::make(p->gc, node, root, root);
  }
  void TearDown() override {
    clip = nullptr;
    node = nullptr;
    clipThread = nullptr;
    p->closeProtected();
  }
  ScriptAtom get(const char* name) {
    ScriptAtom out = kUndefinedValue;
    EXPECT_EQ(p->legacyBridge()->getProperty(clip, p->internName(name), &out, 0, nullptr), 1) << name;
    return out;
  }
  double number(const char* name) { return atomDouble(get(name)); }
  std::string text(ScriptAtom a) {
    StringRep16* s = atomString(a);
    if (!s) return "<not a string>";
    char* t = duplicateStringText(s);
    std::string r(t);
    QZgc::systemFree(t);
    return r;
  }
  void set(const char* name, ScriptAtom value) {
    p->legacyBridge()->setVariable(clip, p->internName(name), value);
  }
  ScriptAtom str(const char* s) { return p->internName(s); }

  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  ScriptPlayer* root = nullptr;
  SObject* node = nullptr;
  ScriptThread* clipThread = nullptr;
  DisplayScriptObject* clip = nullptr;
};

TEST_F(ClipPropertyValues, RotationReadsWithinAHalfTurn) {
  for (auto [stored, reads] : {std::pair{270.0, -90.0}, {-190.0, 170.0}, {45.0, 45.0}}) {
    node->setTransformProperty(kPropRotation, stored);
    EXPECT_DOUBLE_EQ(number("_rotation"), reads) << stored;
  }
}

TEST_F(ClipPropertyValues, NumbersGoThroughTheNodeArithmetic) {
  set("_x", str("10.57"));
  EXPECT_EQ(node->matrix().tx, 211) << "a text is converted to a number, then truncated to twips";
  EXPECT_DOUBLE_EQ(number("_x"), 10.55);
  set("_alpha", numberAtom(p->gc, 50));
  EXPECT_EQ(node->colorTransform().alphaMul, 128);
  EXPECT_DOUBLE_EQ(number("_alpha"), 50);
  set("_y", str("not a number"));
  EXPECT_EQ(node->matrix().ty, 0) << "NaN is ignored";
  set("_visible", kFalseValue);
  EXPECT_EQ(get("_visible"), kFalseValue);
}

TEST_F(ClipPropertyValues, QualityNamesReadByLevel) {
  for (auto [name, reads, high] : {std::tuple{"AUTOHIGH", "HIGH", 1},
                                   {"16X16LINEAR", "16X16", 0},
                                   {"best", "BEST", 2},
                                   {"MEDIUM", "MEDIUM", 0}}) {
    set("_quality", str(name));
    EXPECT_EQ(text(get("_quality")), reads) << name;
    EXPECT_DOUBLE_EQ(number("_highquality"), high) << name;
  }
  set("_quality", str("ULTRA"));
  EXPECT_EQ(text(get("_quality")), "MEDIUM");
}

TEST_F(ClipPropertyValues, FrameAndTextProperties) {
  EXPECT_DOUBLE_EQ(number("_currentframe"), 3);
  EXPECT_DOUBLE_EQ(number("_totalframes"), 7);
  EXPECT_DOUBLE_EQ(number("_framesloaded"), 7) << "not the movie's root clip";
  EXPECT_EQ(text(get("_name")), "");
  node->setName(str("ball"));
  EXPECT_EQ(text(get("_name")), "ball");
  root->url = "http://example.org/a.swf";
  EXPECT_EQ(text(get("_url")), "http://example.org/a.swf");
  EXPECT_DOUBLE_EQ(number("_soundbuftime"), 5);

  clip->kind = 3;  // a button's object
  EXPECT_EQ(get("_currentframe"), kUndefinedValue);
  EXPECT_EQ(get("_droptarget"), kUndefinedValue);
  EXPECT_DOUBLE_EQ(number("_alpha"), 100) << "only the frame and drop-target properties";
}

TEST_F(ClipPropertyValues, ReadOnlyAndNullNamesChangeNothing) {
  node->setName(str("ball"));
  set("_name", kNullValue);
  EXPECT_EQ(text(get("_name")), "ball");
  set("_name", str("cube"));
  EXPECT_EQ(text(get("_name")), "cube");
  const std::string url = text(get("_url"));
  set("_target", str("/elsewhere"));
  set("_url", str("http://elsewhere/"));
  EXPECT_EQ(text(get("_url")), url);
}

TEST_F(ClipPropertyValues, FocusRectangleSettingOfNewerMovies) {
  EXPECT_EQ(get("_focusrect"), kNullValue) << "unset";
  set("_focusrect", kFalseValue);
  EXPECT_EQ(get("_focusrect"), kFalseValue);
  set("_focusrect", kUndefinedValue);
  EXPECT_EQ(get("_focusrect"), kNullValue);
}

TEST_F(ClipPropertyValues, AClipWithoutNodeHasNoProperties) {
  clip->detach();
  ScriptAtom out = kTrueValue;
  EXPECT_FALSE(p->getClipProperty(clip, kPropAlpha, &out));
  EXPECT_EQ(out, kUndefinedValue);
  EXPECT_FALSE(p->getClipProperty(clip, 22, &out));
}

}  // namespace
}  // namespace tarro::testing
