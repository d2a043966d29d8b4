// The names a movie's timeline gives its children, which the core player keeps as its own interned names:
// scripts read them as strings, find children by them, and the parent's script object holds each named
// child under its name once the frame's queued work ran. The movie's first frame places A named "a" (which
// places B named "b") and an unnamed sprite; its second frame places a sprite named "late".
#include <string>

#include "tests/natives/display/container_world.h"
#include "tests/natives/display/display_world.h"

namespace natives_testing {
namespace {

class DisplayNamesTest : public DisplayWorld {
 protected:
  static constexpr uint16_t kInner = 2, kOuter = 3, kLate = 6;

  // PlaceObject2 of a character at a depth under a name.
  static void placeNamed(coreplayer::SwfWriter& w, uint16_t id, uint16_t depth, const char* name) {
    w.beginTag(26, true);
    w.writeByte(0x26);  // a character, a matrix and a name
    w.writeU16(depth);
    w.writeU16(id);
    tarro::movie_tags::translation(w, 0, 0);
    for (const char* p = name; *p; p++) w.writeByte(uint8_t(*p));
    w.writeByte(0);
    w.endTag();
  }

  void SetUp() override {
    NativesWorld::SetUp();
    // Every object gets the movie's security context, as a movie's objects do: a container hands its
    // children only to code of a context.
    run([&] { coreplayer::installEventHooks(core, &hooks); });
    namespace tags = tarro::movie_tags;
    coreplayer::SwfWriter w;
    tags::rectangle(w, kSquare, 200, 200, 0xFF0000);
    coreplayer::SwfWriter inner, outer;
    tags::place(inner, kSquare, 1, 0, 0);
    tags::showFrame(inner);
    tags::sprite(w, kInner, 1, inner);
    placeNamed(outer, kInner, 1, "b");
    tags::showFrame(outer);
    tags::sprite(w, kOuter, 1, outer);
    coreplayer::SwfWriter late;
    tags::showFrame(late);
    tags::sprite(w, kLate, 1, late);
    placeNamed(w, kOuter, 1, "a");
    tags::place(w, kInner, 2, 0, 0);
    tags::showFrame(w);
    placeNamed(w, kLate, 3, "late");
    run([&] {
      playFirstFrame(w);
      ASSERT_NE(rootNode, nullptr);
      a = childAt(rootNode, 1);
      b = childAt(a, 1);
      empty = childAt(rootNode, 2);
      ASSERT_TRUE(objectOf(a) && objectOf(b) && objectOf(empty));
    });
  }

  MovieContextHooks hooks;

  DisplayObject* childByName(SObject* parent, const char* name) {
    Atom found = invoke(parent, "getChildByName", {str(name)});
    return korvex::isObject(found) ? static_cast<DisplayObject*>(object(found)) : nullptr;
  }
};

TEST_F(DisplayNamesTest, TimelineNamesReadAsStrings) {
  run([&] {
    ASSERT_FALSE(korvex::isString(a->name())) << "the timeline's names are the core player's own";
    EXPECT_EQ(text(read(a, "name")), "a");
    EXPECT_EQ(text(read(b, "name")), "b");
    // An unnamed placement gets an instance name of the player's.
    EXPECT_EQ(text(read(empty, "name")).rfind("instance", 0), 0u);
  });
}

TEST_F(DisplayNamesTest, GetChildByNameFindsTimelineNames) {
  run([&] {
    EXPECT_EQ(childByName(rootNode, "a"), objectOf(a));
    EXPECT_EQ(childByName(a, "b"), objectOf(b));
    EXPECT_EQ(childByName(rootNode, text(read(empty, "name")).c_str()), objectOf(empty));
    EXPECT_EQ(childByName(rootNode, "b"), nullptr) << "only the container's own children";
    EXPECT_EQ(childByName(rootNode, "A"), nullptr);
  });
}

TEST_F(DisplayNamesTest, TheParentHoldsEachNamedChildUnderItsName) {
  run([&] {
    // The player's instance names bind nothing, nor does the movie's root: the stage holds no property of
    // its made-up name.
    const std::string instanceName = text(read(empty, "name"));
    EXPECT_EQ(read(rootNode, instanceName.c_str()), korvex::kUndefinedAtom);
    const std::string rootName = text(read(rootNode, "name"));
    EXPECT_EQ(rootName.rfind("root", 0), 0u);
    EXPECT_FALSE(stage->hasAtomProperty(str(rootName.c_str())));
    // A timeline object is bound under its name once its construction is complete: the sprite the second
    // frame places gets Sprite through the movie's symbol classes, and it is bound once that frame's queued
    // work ran.
    ASSERT_TRUE(core->bindSymbolClass(movie, "vexil.display.Sprite", movie->findCharacter(kLate)));
    movie->seekFrame(1, false);
    core->executeQueued();
    SObject* late = childAt(rootNode, 3);
    ASSERT_TRUE(late && objectOf(late));
    EXPECT_EQ(text(read(late, "name")), "late");
    EXPECT_EQ(read(rootNode, "late"), atomOf(late));
  });
}

}  // namespace
}  // namespace natives_testing
