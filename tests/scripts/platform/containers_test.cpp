// The script half of the containers: what Sprite's and MovieClip's constructors run, the classes that
// scripts cannot construct, MovieClip's currentLabels and the Scene record.
#include "tests/scripts/platform/container_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class ContainersTest : public ContainerWorld {
 protected:
  Atom array(std::initializer_list<Atom> values) {
    std::vector<Atom> v(values);
    return korvex::ArrayClass::of(toplevel)->newArrayFromValues(v.data(), uint32_t(v.size()))->toAtom();
  }
  Atom scene(const char* name, Atom labels, int32_t frames) {
    return make("Scene", {str(name), labels, integer(frames)});
  }
};

TEST_F(ContainersTest, SpriteAndMovieClipBuildTheirTimelineChildrenOnceAndListenForNoMenu) {
  run([&] {
    for (const char* name : {"Sprite", "MovieClip"}) {
      SCOPED_TRACE(name);
      fakes::clearContainerCalls();
      Atom made = make(name);
      keep[3] = object(made);
      EXPECT_TRUE(display(name)->isType(made));
      EXPECT_EQ(calls(), (std::vector<std::string>{"constructChildren"}));
      // InteractiveObject's constructor registers no "contextMenu" listener for a container.
      EXPECT_EQ(call(made, "hasEventListener", {str("contextMenu")}), korvex::kFalseAtom);
    }
  });
}

TEST_F(ContainersTest, TheAbstractContainerAndMorphShapeCannotBeConstructedByScript) {
  tarro::support::SilentDebugger debugger(core);  // the message has its text with one attached
  core->setDebugger(&debugger);
  run([&] {
    for (const char* name : {"DisplayObjectContainer", "MorphShape"}) {
      SCOPED_TRACE(name);
      fakes::clearContainerCalls();
      ASSERT_NE(display(name), nullptr);
      EXPECT_EQ(errorOf([&] { make(name); }), 2012);
      EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
      EXPECT_NE(text(get(thrown, "message")).find(std::string(name) + " class cannot be instantiated."),
                std::string::npos)
          << text(get(thrown, "message"));
      EXPECT_TRUE(calls().empty()) << "no constructor ran";
    }
  });
  core->setDebugger(nullptr);
}

TEST_F(ContainersTest, ASceneHoldsItsNameTheLabelsArrayItselfAndItsFrameCount) {
  run([&] {
    Atom labels = array({integer(1)});
    keep[3] = object(labels);
    Atom s = scene("a", labels, 3);
    keep[4] = object(s);
    EXPECT_EQ(text(get(s, "name")), "a");
    EXPECT_EQ(get(s, "labels"), labels);
    EXPECT_EQ(get(s, "numFrames"), integer(3));
    // The array is not copied: a change to it shows through labels.
    call(labels, "push", {integer(2)});
    EXPECT_EQ(text(get(s, "labels")), "1,2");

    Atom empty = make("Scene", {null(), null(), num(7.9)});
    EXPECT_TRUE(korvex::isNull(get(empty, "name")));
    EXPECT_TRUE(korvex::isNull(get(empty, "labels")));
    EXPECT_EQ(get(empty, "numFrames"), integer(7)) << "the frame count is an int";
    // Read-only: the record has no setters.
    EXPECT_EQ(errorOf([&] { set(s, "name", str("b")); }), 1074);
  });
}

TEST_F(ContainersTest, CurrentLabelsAreTheCurrentScenesOwnArray) {
  run([&] {
    Atom clip = make("MovieClip");
    keep[3] = object(clip);
    Atom first = array({str("intro")});
    keep[4] = object(first);
    Atom one = scene("one", first, 2);
    keep[5] = object(one);
    fakes::setCurrentScene(object(clip), one);
    EXPECT_EQ(get(clip, "currentLabels"), first);
    EXPECT_EQ(get(clip, "currentLabels"), first) << "every read answers the scene's array, not a copy";

    Atom second = array({});
    keep[6] = object(second);
    fakes::setCurrentScene(object(clip), scene("two", second, 1));
    EXPECT_EQ(get(clip, "currentLabels"), second);

    // A scene without labels answers null; a clip without a scene raises TypeError 1009.
    fakes::setCurrentScene(object(clip), scene("bare", null(), 1));
    EXPECT_EQ(get(clip, "currentLabels"), null());
    fakes::setCurrentScene(object(clip), null());
    EXPECT_EQ(errorOf([&] { get(clip, "currentLabels"); }), 1009);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kTypeErrorClassIndex)->isType(thrown));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
