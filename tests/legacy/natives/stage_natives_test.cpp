// Class 666, the old stage object, on the real player: the scale-mode and alignment words and the view flags
// they set, the show-menu command sent only on a change, the full-screen source rectangle (an inverted one
// passes the empty rectangle) and the writers refused to content that may not access the root movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/rtmp/bridge/avm1_bridge.h"
#include "player/core/player/player_display_list.h"
#include "tests/legacy/natives/natives_world.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// A view that counts the camera changes of the window's re-layouts.
class CountingView : public StageView {
 public:
  SRECT bounds() const override { return SRECT{0, 320, 0, 240}; }
  void setCamera(const SRECT&, const SRECT&, int32_t, uint32_t) override { layouts++; }
  int layouts = 0;
};

class StageNativesTest : public NativesWorld {
 protected:
  void SetUp() override { w8(); }
  ScriptAtom stage(uint64_t index, std::vector<ScriptAtom> args = {}) {
    return w8().call(666, index, kUndefinedValue, std::move(args));
  }
  PlayerDisplayList* window() {
    return dynamic_cast<PlayerDisplayList*>(w8().player()->mainDisplayList.get());
  }
  // The four members of a fullScreenSourceRect read, "xMin xMax yMin yMax", or "null".
  std::string sourceRect() {
    const ScriptAtom r = stage(100);
    if (r == kNullValue) return "null";
    std::string out;
    for (const char* name : {"xMin", "xMax", "yMin", "yMax"}) {
      ScriptAtom m = kUndefinedValue;
      w8().run([&] { w8().bridge().getPropertyByName(atomObject(r), name, &m, 0, nullptr); });
      out += (out.empty() ? "" : " ") + text(m);
    }
    return out;
  }
  ScriptObject* rectangle(double x, double y, double width, double height) {
    ScriptObject* o = nullptr;
    w8().run([&] {
      o = object();
      const std::pair<const char*, double> members[] = {
          {"x", x}, {"y", y}, {"width", width}, {"height", height}};
      for (auto [name, value] : members) o->setSlot(w8().name16(name), num(value), 0);
    });
    return o;
  }
};

TEST_F(StageNativesTest, ScaleModeWordsSelectTheModeCaseInsensitively) {
  const std::pair<const char*, const char*> cases[] = {
      {"NOSCALE", "noScale"}, {"exactfit", "exactFit"}, {"noBorder", "noBorder"},
      {"stretch", "showAll"}, {"showAll", "showAll"},
  };
  for (auto [written, read] : cases) {
    stage(2, {str(written)});
    EXPECT_EQ(text(stage(1)), read) << written;
  }
  stage(2, {str("noScale")});
  EXPECT_EQ(window()->scaleMode(), uint32_t(kScaleNoScale));
  stage(2, {});  // no argument: nothing
  EXPECT_EQ(text(stage(1)), "noScale");
  stage(2, {str("showAll")});
}

TEST_F(StageNativesTest, AlignmentLettersReadBackInTheirOrderAndKeepTheScaleMode) {
  stage(2, {str("exactFit")});
  const std::pair<const char*, const char*> cases[] = {
      {"tl", "LT"}, {"BRx", "RB"}, {"blTr", "LTRB"}, {"", ""}, {"?", ""},
  };
  for (auto [written, read] : cases) {
    stage(4, {str(written)});
    EXPECT_EQ(text(stage(3)), read) << written;
  }
  stage(4, {str("TL")});
  EXPECT_EQ(window()->viewFlags & 0xFF, uint32_t(kAlignTop | kAlignLeft | kScaleExactFit));
  stage(4, {str("")});
  EXPECT_EQ(window()->viewFlags & 0xFF, uint32_t(kScaleExactFit));
  stage(2, {str("showAll")});
}

TEST_F(StageNativesTest, OnlyAChangedScaleModeOrAlignmentReLaysOutTheView) {
  stage(2, {str("showAll")});
  stage(4, {str("")});
  CountingView view;
  StageView* before = window()->view();
  window()->setView(&view);
  stage(4, {str("TL")});
  stage(4, {str("lt")});
  EXPECT_EQ(view.layouts, 1);
  stage(2, {str("NOSCALE")});
  stage(2, {str("noScale")});
  EXPECT_EQ(view.layouts, 2);
  stage(2, {str("showAll")});
  stage(4, {str("")});
  EXPECT_EQ(view.layouts, 4);
  window()->setView(before);
}

TEST_F(StageNativesTest, ShowsMenuSendsTheHostCommandOnlyOnAChange) {
  auto& commands = w8().player()->fsCommands;
  stage(10, {kTrueValue});
  commands.clear();
  stage(10, {kFalseValue});
  stage(10, {kFalseValue});
  EXPECT_EQ(stage(9), kFalseValue);
  stage(10, {kTrueValue});
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], std::make_pair(std::string("FSCommand:showmenu"), std::string("false")));
  EXPECT_EQ(commands[1], std::make_pair(std::string("FSCommand:showmenu"), std::string("true")));
  EXPECT_EQ(stage(9), kTrueValue);
}

TEST_F(StageNativesTest, FullScreenSourceRectReadsItsEdgesAndAnInvertedOneIsEmpty) {
  EXPECT_EQ(sourceRect(), "null");
  stage(101, {objectAtom(rectangle(10.7, 20, 100, 50))});
  EXPECT_EQ(sourceRect(), "10 110 20 70");
  stage(101, {objectAtom(rectangle(10, 20, -5, 50))});
  EXPECT_EQ(sourceRect(), "null");
  stage(101, {objectAtom(rectangle(0, 0, 4000, 10))});
  EXPECT_EQ(sourceRect(), "0 2880 0 10") << "the player cuts an extent to 2880";
  stage(101, {objectAtom(object())});  // no members: the conversion fails
  EXPECT_EQ(sourceRect(), "null");
}

TEST_F(StageNativesTest, WritersDoNothingForContentThatMayNotAccessTheRoot) {
  LegacyPlayer& w = w8();
  stage(2, {str("showAll")});
  stage(4, {str("")});
  stage(10, {kTrueValue});
  w.player()->fsCommands.clear();
  auto* other = w.keep(LegacySecurityContext::create(w.player()->collector(), w.playing().root()));
  other->url = "http://other.test/elsewhere.swf";
  other->domain = securityDomainOf(other->url);
  other->superdomain = securityDomainOf(other->url, true);
  ScriptObject* r = rectangle(1, 2, 3, 4);
  w.player()->enter([&] {
    CurrentContextScope scope(w.player(), other);
    w.callValue(w.native(666, 2), kUndefinedValue, {str("noScale")}, false);
    w.callValue(w.native(666, 4), kUndefinedValue, {str("TL")}, false);
    w.callValue(w.native(666, 10), kUndefinedValue, {kFalseValue}, false);
    w.callValue(w.native(666, 101), kUndefinedValue, {objectAtom(r)}, false);
  });
  EXPECT_EQ(text(stage(1)), "showAll");
  EXPECT_EQ(text(stage(3)), "");
  EXPECT_EQ(stage(9), kTrueValue);
  EXPECT_TRUE(w.player()->fsCommands.empty());
  EXPECT_EQ(sourceRect(), "null");
}

// A view of 300 x 100 pixels in an orientation mode.
class OrientedView : public StageView {
 public:
  explicit OrientedView(int32_t mode) : mode_(mode) {}
  SRECT bounds() const override { return SRECT{0, 300, 0, 100}; }
  int32_t orientationMode() const override { return mode_; }

 private:
  int32_t mode_;
};

TEST_F(StageNativesTest, FullScreenSizeFollowsTheOrientationMode) {
  struct Case {
    int32_t mode;
    ScriptAtom width, height;
  };
  const Case cases[] = {{0, num(100), num(300)},
                        {1, num(300), num(100)},
                        {2, num(100), num(300)},
                        {3, kUndefinedValue, kUndefinedValue}};
  StageView* before = window()->view();
  const float scale = window()->contentScale;
  for (const Case& c : cases) {
    OrientedView view(c.mode);
    window()->setView(&view);
    EXPECT_EQ(text(stage(102)), text(c.width)) << c.mode;
    EXPECT_EQ(text(stage(104)), text(c.height)) << c.mode;
  }
  OrientedView halved(1);
  window()->setView(&halved);
  window()->contentScale = 2;
  EXPECT_EQ(number(stage(102)), 150) << "in pixels of the content scale";
  EXPECT_EQ(number(stage(104)), 50);
  window()->contentScale = scale;
  window()->setView(nullptr);
  EXPECT_EQ(stage(102), kUndefinedValue);
  window()->setView(before);
}

TEST_F(StageNativesTest, SizeAndSurfaceAnswers) {
  EXPECT_EQ(number(stage(5)), double(window()->stageWidth));
  EXPECT_EQ(number(stage(7)), double(window()->stageHeight));
  EXPECT_EQ(stage(106), kFalseValue);
  EXPECT_EQ(stage(50), kUndefinedValue);
}

}  // namespace
}  // namespace tarro::testing
