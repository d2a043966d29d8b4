// The button, video and display-host natives on the real player, over a version-8 movie with a button at
// the lowest timeline depth and an embedded video: class 105 (depth, tab index, cached bitmap, blend modes,
// the scale-9 grid and filters as objects of the content's "vexil.filters." classes), class 667 (the video
// definition's smoothing and deblocking settings, the attached source), class 13 (the view's input method),
// class 1999 and class 1021.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "player/core/player/legacy_filter_objects.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "render/soft/filter_blur.h"
#include "render/soft/filter_core.h"
#include "tests/legacy/natives/natives_world.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

constexpr uint16_t kButtonDepth = 0;
constexpr uint16_t kVideoDepth = 2;
// The video definition's flags byte as the movie writes it: smoothing, deblocking 5.
constexpr uint8_t kVideoFlags = 0x0B;

// A view whose platform client has an input method in the mode "KOREAN" that takes every change.
class InputMethodView : public StageView {
 public:
  SRECT bounds() const override { return SRECT{0, 320, 0, 240}; }
  bool isIMEEnabled() const override { return enabled; }
  bool setIMEEnabled(bool on) override {
    enabled = on;
    return true;
  }
  std::string getIMEConversionMode() const override { return mode; }
  bool setIMEConversionMode(const std::string& m) override {
    mode = m;
    return true;
  }
  bool enabled = false;
  std::string mode = "KOREAN";
};

class DisplayNativesTest : public MovieNativesWorld {
 protected:
  static void SetUpTestSuite() {
    SwfWriter w = movie_tags::header(8, PlayingMovie::kStageWidth, PlayingMovie::kStageHeight, 30, 1);
    movie_tags::square(w, 1, 400, 0x808080);
    movie_tags::legacyButton(w, 3, {{movie_tags::kRecordUp | movie_tags::kRecordHitTest, 1}});
    w.beginTag(60, false);  // DefineVideoStream: no frames, 32 x 24 pixels
    w.writeU16(4);
    w.writeU16(0);
    w.writeU16(32);
    w.writeU16(24);
    w.writeByte(kVideoFlags);
    w.writeByte(2);
    w.endTag();
    movie_tags::place(w, 3, kButtonDepth, 200, 200);
    movie_tags::place(w, 4, kVideoDepth, 0, 0);
    movie_tags::showFrame(w);
    startWorld("legacy-display", movie_tags::finish(w));
  }
  void SetUp() override { world_->log.clear(); }

  static LegacyPlayer& w() { return *world_; }
  static SObject* nodeAt(int32_t depth) {
    for (SObject* n = w().playing().root()->displayNode->firstChild(); n; n = n->nextSibling())
      if (n->depth == depth) return n;
    return nullptr;
  }
  // A display object over the node, made a Button (105) or Video (667) object by its class's constructor
  // run on it as `new` runs it.
  static ScriptAtom displayObject(SObject* node, uint32_t classId) {
    ScriptObject* o = nullptr;
    w().run([&] {
      o = w().keep(DisplayScriptObject::make(w().player()->collector(), node, w().playing().root(),
                                             w().playing().root()));
      o->setSecurityContext(w().player()->currentSecurityContext, nullptr);
      o->setPrototype(objectAtom(w().keep(w().bridge().createScriptObject())), 0);
      LegacyBridge& b = w().bridge();
      const size_t depth = b.actionStack().depth();
      b.callFunction(o, nullptr, kUndefinedValue, 0, true, atomObject(w().native(classId, 0, true)),
                     kCallPlain);
      b.actionStack().truncate(depth);
    });
    return objectAtom(o);
  }
  static ScriptAtom button() {
    static ScriptAtom made = displayObject(nodeAt(kButtonDepth), 105);
    return made;
  }
  static ScriptAtom video() {
    static ScriptAtom made = displayObject(nodeAt(kVideoDepth), 667);
    return made;
  }
  static ScriptAtom num(double d) { return w().bridge().numberToAtom(d); }
  static double number(ScriptAtom v) { return w().bridge().toNumber(v, true); }
  static std::string text(ScriptAtom v) { return w().text(v); }
  static PlayerDisplayList* window() {
    return dynamic_cast<PlayerDisplayList*>(w().player()->mainDisplayList.get());
  }
};

TEST_F(DisplayNativesTest, ButtonObjectsShowTheirNode) {
  SObject* node = nodeAt(kButtonDepth);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(atomObject(button())->kind, 3);
  EXPECT_EQ(number(w().call(105, 3, button(), {})), -16384) << "the lowest timeline depth";

  // The constructor gave the prototype the tabIndex accessor; -1 reads undefined, null and undefined
  // write it.
  EXPECT_EQ(w().call(105, 1, button(), {}), kUndefinedValue);
  w().call(105, 2, button(), {num(4.7)});
  EXPECT_EQ(node->tabIndex(), 4);
  EXPECT_EQ(number(w().call(105, 1, button(), {})), 4);
  ScriptAtom property = kUndefinedValue;
  w().run([&] { w().bridge().getPropertyByName(atomObject(button()), "tabIndex", &property, 0, nullptr); });
  EXPECT_EQ(number(property), 4) << "read through the prototype's accessor";
  w().call(105, 2, button(), {kNullValue});
  EXPECT_EQ(node->tabIndex(), -1);

  // The cached bitmap.
  EXPECT_EQ(w().call(105, 8, button(), {}), kFalseValue);
  w().call(105, 9, button(), {kTrueValue});
  EXPECT_EQ(w().call(105, 8, button(), {}), kTrueValue);
  w().call(105, 9, button(), {kFalseValue});
  EXPECT_EQ(w().call(105, 8, button(), {}), kFalseValue);

  // Not a button object: nothing.
  ScriptObject* plain = nullptr;
  w().run([&] { plain = w().keep(w().bridge().createScriptObject()); });
  EXPECT_EQ(w().call(105, 3, objectAtom(plain), {}), kUndefinedValue);
}

TEST_F(DisplayNativesTest, BlendModesOfAButton) {
  SObject* node = nodeAt(kButtonDepth);
  struct Case {
    const char* what;
    ScriptAtom written;
    int mode;  // after the write
    const char* read;
  };
  const ScriptAtom t = kUndefinedValue;
  const Case cases[] = {
      {"3", num(3), 3, "multiply"},
      {"capital M refused", w().text16("Multiply"), 3, "multiply"},
      {"exact name", w().text16("screen"), 4, "screen"},
      {"16 refused", num(16), 4, "screen"},
      {"0 refused", num(0), 4, "screen"},
      {"an object refused", objectAtom(atomObject(button())), 4, "screen"},
      {"15, the shader mode, reads empty", num(15), 15, ""},
      {"hardlight", w().text16("hardlight"), 14, "hardlight"},
      {"undefined is normal", t, 1, "normal"},
  };
  for (const Case& c : cases) {
    w().call(105, 11, button(), {c.written});
    EXPECT_EQ(node->blendMode(), c.mode) << c.what;
    EXPECT_EQ(text(w().call(105, 10, button(), {})), c.read) << c.what;
  }
  w().call(105, 11, button(), {w().text16("opaque")});  // mode 0 reads undefined
  EXPECT_EQ(w().call(105, 10, button(), {}), kUndefinedValue);
  w().call(105, 11, button(), {kNullValue});
  EXPECT_EQ(node->blendMode(), 1);
}

TEST_F(DisplayNativesTest, ButtonScaleNineGridInPixels) {
  SObject* node = nodeAt(kButtonDepth);
  ScriptObject* r = nullptr;
  w().run([&] {
    r = w().keep(w().bridge().createScriptObject());
    for (auto [name, value] : {std::pair{"x", 2.0}, {"y", 3.0}, {"width", 10.0}, {"height", 12.0}})
      r->setSlot(w().name16(name), num(value), 0);
  });
  w().call(105, 5, button(), {objectAtom(r)});
  EXPECT_EQ(node->scale9Grid().xmin, 40);
  EXPECT_EQ(node->scale9Grid().ymax, 300);
  w().log.clear();
  w().call(105, 4, button(), {});
  EXPECT_EQ(constructedValue(w()), "Rectangle 2 3 10 12");
  w().call(105, 5, button(), {objectAtom(r), num(1)});  // two arguments clear the grid
  EXPECT_TRUE(node->scale9Grid().isEmpty());
  w().log.clear();
  w().call(105, 4, button(), {});
  EXPECT_TRUE(w().log.empty());
}

TEST_F(DisplayNativesTest, ButtonFiltersAreObjectsOfTheContentsFilterClasses) {
  SObject* node = nodeAt(kButtonDepth);
  // The content's vexil.filters.BlurFilter: a function with a prototype.
  const ScriptAtom blurClass = w().recorder("BlurFilter");
  ScriptObject* prototype = nullptr;
  ScriptObject* held = nullptr;
  w().run([&] {
    ScriptObject* vexil = w().globalObjectNamed("vexil");
    ScriptObject* filters = w().keep(w().bridge().createScriptObject());
    vexil->setSlot(w().name16("filters"), objectAtom(filters), 0);
    filters->setSlot(w().name16("BlurFilter"), blurClass, 0);
    prototype = w().keep(w().bridge().createScriptObject());
    atomObject(blurClass)->setSlot(w().name16("prototype"), objectAtom(prototype), 0);
    BlurFilterCore blur;
    blur.setFromScript(6.0, 3.0, 2);
    held = w().keep(legacyFilterObject(w().player(), blur));
  });
  ASSERT_EQ(held->kind, 29);

  EXPECT_EQ(w().call(105, 6, button(), {}) == kUndefinedValue, false);
  ScriptObject* list = nullptr;
  w().run([&] { list = w().keep(w().bridge().newArray(0)); });
  w().run([&] {
    w().bridge().setElement(list, 0, objectAtom(held));
    w().bridge().setElement(list, 1, num(7));  // not a filter: skipped
  });
  w().call(105, 7, button(), {objectAtom(list)});
  ASSERT_NE(node->cachedSurface(), nullptr);
  const auto* applied = static_cast<const FilterList*>(node->cachedSurface()->filters);
  ASSERT_NE(applied, nullptr);
  EXPECT_EQ(applied->count, 1);
  EXPECT_EQ(w().call(105, 8, button(), {}), kTrueValue) << "filters ask for the cached bitmap";

  const ScriptAtom read = w().call(105, 6, button(), {});
  ScriptObject* array = atomObject(read);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->getLength(), 1);
  ScriptAtom first = kUndefinedValue;
  array->getElement(0, &first);
  EXPECT_NE(first, objectAtom(held)) << "each read makes new objects";
  ScriptAtom constructor = kUndefinedValue;
  w().run(
      [&] { w().bridge().getPropertyByName(atomObject(first), "constructor", &constructor, 0, nullptr); });
  EXPECT_EQ(constructor, blurClass);
  EXPECT_EQ(atomObject(first)->getPrototype(), prototype);
  const BitmapFilterCore* copy = legacyFilterCoreOf(first);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->equals(*applied->head));

  // Without the content's class the object stays plain.
  w().run([&] { w().globalObjectNamed("vexil")->setSlot(w().name16("filters"), kUndefinedValue, 0); });
  ScriptAtom plain = kUndefinedValue;
  atomObject(w().call(105, 6, button(), {}))->getElement(0, &plain);
  EXPECT_EQ(atomObject(plain)->kind, 0);
  EXPECT_EQ(legacyFilterCoreOf(plain), nullptr);

  w().call(105, 7, button(), {kNullValue});  // not an array: no filters
  EXPECT_EQ(node->cachedSurface()->filters, nullptr);
  EXPECT_EQ(atomObject(w().call(105, 6, button(), {}))->getLength(), 0);
  w().call(105, 9, button(), {kFalseValue});
}

TEST_F(DisplayNativesTest, VideoSettingsLiveInTheVideoDefinition) {
  SObject* node = nodeAt(kVideoDepth);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->character(), nullptr);
  uint8_t& flags = node->character()->kindData.video.flags;
  EXPECT_EQ(atomObject(video())->kind, 17);
  EXPECT_EQ(number(w().call(667, 38, video(), {})), 5);
  EXPECT_EQ(w().call(667, 36, video(), {}), kFalseValue) << "the movie's smoothing bit is not taken";

  flags |= 1;
  w().call(667, 37, video(), {kTrueValue});
  EXPECT_EQ(w().call(667, 36, video(), {}), kTrueValue);
  w().call(667, 37, video(), {kFalseValue});
  w().call(667, 37, video(), {kTrueValue});
  EXPECT_EQ(w().call(667, 36, video(), {}), kFalseValue) << "true after false stays false";

  const std::pair<double, double> deblocking[] = {{12, 7}, {-3, 0}, {2.9, 2}, {std::nan(""), 0}, {7, 7}};
  for (auto [written, read] : deblocking) {
    w().call(667, 39, video(), {num(written)});
    EXPECT_EQ(number(w().call(667, 38, video(), {})), read) << written;
  }
  EXPECT_EQ(flags & 1, 0);

  // No decoder behind the node: no size.
  EXPECT_EQ(number(w().call(667, 32, video(), {})), 0);
  EXPECT_EQ(number(w().call(667, 34, video(), {})), 0);
  EXPECT_EQ(w().call(667, 33, video(), {num(5)}), kUndefinedValue);
  // A button object is no video object.
  EXPECT_EQ(w().call(667, 38, button(), {}), kUndefinedValue);
}

TEST_F(DisplayNativesTest, AttachVideoKeepsOneSource) {
  auto source = [](uint8_t kind) {
    ScriptObject* o = nullptr;
    w().run([&] {
      o = w().keep(w().bridge().createScriptObject());
      o->kind = kind;
    });
    return o;
  };
  ScriptObject* stream = source(16);
  ScriptObject* camera = source(12);
  ObjectAuxiliary* aux = nullptr;
  w().run([&] { aux = atomObject(video())->auxiliaryRecord(true); });
  auto attached = [&] { return aux->nativeLink(); };

  w().call(667, 1, video(), {objectAtom(stream)});
  EXPECT_EQ(attached(), stream);
  EXPECT_EQ(aux->nativeData(), 1u) << "the stream flag";
  w().call(667, 1, video(), {objectAtom(camera)});
  EXPECT_EQ(attached(), camera);
  EXPECT_EQ(aux->nativeData(), 0u);
  w().call(667, 1, video(), {objectAtom(source(0))});  // neither kind: nothing
  EXPECT_EQ(attached(), camera);
  w().call(667, 1, video(), {num(1)});
  EXPECT_EQ(attached(), nullptr) << "a non-object detaches";

  // clear invalidates the node.
  SObject* node = nodeAt(kVideoDepth);
  w().playing().runFor(40);
  node->flags &= ~SObject::kChanged;
  w().call(667, 2, video(), {});
  EXPECT_TRUE(node->flags & SObject::kChanged);
}

TEST_F(DisplayNativesTest, InputMethodOfTheViewsClient) {
  StageView* before = window()->view();
  window()->setView(nullptr);
  EXPECT_EQ(text(w().call(13, 2, kUndefinedValue, {})), "UNKNOWN");
  for (uint64_t predicate : {0, 1, 3, 4, 5})
    EXPECT_EQ(w().call(13, predicate, kUndefinedValue, {kTrueValue}), kFalseValue) << predicate;
  EXPECT_EQ(w().call(1999, 0, kUndefinedValue, {}), kUndefinedValue) << "no platform view";

  InputMethodView view;
  window()->setView(&view);
  EXPECT_EQ(text(w().call(13, 2, kUndefinedValue, {})), "KOREAN");
  EXPECT_EQ(w().call(13, 1, kUndefinedValue, {num(1)}), kFalseValue) << "only a boolean is taken";
  EXPECT_FALSE(view.enabled);
  EXPECT_EQ(w().call(13, 1, kUndefinedValue, {kTrueValue}), kTrueValue);
  EXPECT_EQ(w().call(13, 0, kUndefinedValue, {}), kTrueValue);
  EXPECT_EQ(w().call(13, 3, kUndefinedValue, {w().text16("JAPANESE_HIRAGANA")}), kTrueValue);
  EXPECT_EQ(view.mode, "JAPANESE_HIRAGANA");
  EXPECT_EQ(w().call(13, 3, kUndefinedValue, {num(3)}), kFalseValue);
  EXPECT_EQ(w().call(13, 4, kUndefinedValue, {w().text16("x")}), kFalseValue);
  EXPECT_EQ(w().call(13, 6, kUndefinedValue, {}), kUndefinedValue);
  EXPECT_EQ(w().call(1999, 0, kUndefinedValue, {}), kFalseValue);
  EXPECT_EQ(w().call(1999, 1, kUndefinedValue, {}), kUndefinedValue);
  window()->setView(before);
}

TEST_F(DisplayNativesTest, RedrawRegionsStayOffOutsideADebuggerPlayer) {
  w().call(1021, 1, kUndefinedValue, {kTrueValue, num(0x00FF00)});
  EXPECT_FALSE(w().player()->showRedrawRegions);
}

}  // namespace
}  // namespace tarro::testing
