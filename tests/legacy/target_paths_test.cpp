#include <string>

#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

// _level0 (the context's root) holds a (holding b) and c; _level1 is another layer.
class TargetPathsTest : public LegacyTest {
 protected:
  void SetUp() override {
    LegacyTest::SetUp();
    level0 = host->addClip("", nullptr, "_level0");
    level1 = host->addClip("", nullptr, "_level1");
    a = host->addClip("a", level0, "_level0.a");
    b = host->addClip("b", a, "_level0.a.b");
    c = host->addClip("c", level0, "_level0.c");
    host->contextRoot = level0;
    host->root = level0->movie;
    host->layers = {{0, level0}, {1, level1}};
  }
  ScriptObject* resolve(FakeNode* from, const std::string& path, uint32_t flags = 0) {
    return bridge->resolveTarget(host->clipObject(from), path.c_str(), flags, nullptr);
  }
  ScriptObject* of(FakeNode* n) { return host->clipObject(n); }

  FakeNode* level0;
  FakeNode* level1;
  FakeNode* a;
  FakeNode* b;
  FakeNode* c;
};

TEST_F(TargetPathsTest, SlashAndDotPathsNameTheSameClips) {
  EXPECT_EQ(resolve(b, "/"), of(level0));
  EXPECT_EQ(resolve(c, "/a/b"), of(b));
  EXPECT_EQ(resolve(c, "_root.a.b"), of(b));
  EXPECT_EQ(resolve(a, "../c"), of(c));
  EXPECT_EQ(resolve(a, "_parent.c"), of(c));
  EXPECT_EQ(resolve(level0, "a/b"), of(b));
  EXPECT_EQ(resolve(level0, "a.b"), of(b));
  EXPECT_EQ(resolve(level0, "a:b", kTargetColonIsChar), nullptr);
  EXPECT_EQ(resolve(level0, ""), nullptr);
  EXPECT_EQ(resolve(level0, "nothing"), nullptr);
}

TEST_F(TargetPathsTest, LevelNamesOnlyAtTheStart) {
  EXPECT_EQ(resolve(b, "_level1"), of(level1));
  EXPECT_EQ(resolve(b, "_levelfoo"), of(level0));  // no digits read as 0
  EXPECT_EQ(resolve(b, "_level7"), nullptr);
  // Later in the path a level name is a child name first, and only then a property of the clip.
  EXPECT_EQ(resolve(level0, "a/_level1"), of(level1));
  FakeNode* named = host->addClip("_level1", a, "_level0.a._level1");
  EXPECT_EQ(resolve(level0, "a/_level1"), of(named));
}

TEST_F(TargetPathsTest, ParentStopsAtTheContextRoot) {
  EXPECT_EQ(resolve(level0, "_parent"), nullptr);
  EXPECT_EQ(resolve(level0, ".."), nullptr);
}

TEST_F(TargetPathsTest, RootNamesByCaseRuleAndVersion4) {
  runVersion(7);
  EXPECT_EQ(resolve(b, "_ROOT"), nullptr);  // a child name in a case-sensitive movie
  runVersion(6);
  EXPECT_EQ(resolve(b, "_ROOT"), of(level0));
  // Under the version-4 flag dots belong to names and "_root" is a plain child name.
  runVersion(4);
  host->version4 = true;
  FakeNode* dotted = host->addClip("a.b", level0, "_level0.a.b");
  EXPECT_EQ(resolve(level0, "a.b"), of(dotted));
  EXPECT_EQ(resolve(b, "_root"), nullptr);
  EXPECT_EQ(resolve(b, "/a"), of(a));
}

TEST_F(TargetPathsTest, LongSegmentsAreCutAt127Characters) {
  const std::string head(127, 'x');
  const std::string tail(73, 'y');
  FakeNode* first = host->addClip(head, level0, "_level0.x");
  FakeNode* second = host->addClip(tail, first, "_level0.x.y");
  EXPECT_EQ(resolve(level0, head + tail), of(second));
}

TEST_F(TargetPathsTest, PropertiesOnThePathMustBeObjects) {
  set(of(level0), "score", intAtom(5));
  EXPECT_EQ(resolve(level0, "score"), nullptr);
  ASSERT_EQ(host->diagnostics.size(), 1u);
  EXPECT_EQ(host->diagnostics[0],
            "Parameters of primitive types are no longer coerced into the required type - Object.\n");
  ScriptObject* board = object();
  ScriptObject* cell = object();
  set(of(level0), "board", objectAtom(board));
  set(board, "cell", objectAtom(cell));
  set(board, "clip", clipAtom(of(c)->getHandle()));
  EXPECT_EQ(resolve(level0, "board.cell"), cell);
  EXPECT_EQ(resolve(level0, "board.cell", kTargetNoObjects), nullptr);
  // A clip met through an object continues as that clip.
  EXPECT_EQ(resolve(level0, "board.clip._parent.a"), of(a));
}

TEST_F(TargetPathsTest, VariableSeparators) {
  EXPECT_STREQ(bridge->findVariableSeparator("a.b:c"), ":c");
  EXPECT_STREQ(bridge->findVariableSeparator("a:b.c"), ".c");
  EXPECT_EQ(bridge->findVariableSeparator("abc"), nullptr);
  host->version4 = true;
  EXPECT_STREQ(bridge->findVariableSeparator("a.b"), nullptr);
  EXPECT_STREQ(bridge->findVariableSeparator("field.scroll"), ".scroll");
  EXPECT_STREQ(bridge->findVariableSeparator("/a.b:c.d"), ":c.d");
  const char16_t field[] = u"x.maxscroll";
  EXPECT_EQ(bridge->findVariableSeparator16(field), field + 1);
}

TEST_F(TargetPathsTest, FrameTargets) {
  int32_t frame = -1;
  EXPECT_EQ(bridge->resolveFrameTarget("3", nullptr, &frame), FakeHost::movie(level0->movie));
  EXPECT_EQ(frame, 2);
  EXPECT_EQ(bridge->resolveFrameTarget("/a:5", nullptr, &frame), FakeHost::movie(a->movie));
  EXPECT_EQ(frame, 4);
  EXPECT_EQ(bridge->resolveFrameTarget("0", nullptr, &frame), nullptr);
  EXPECT_EQ(bridge->resolveFrameTarget("/missing:5", nullptr, &frame), nullptr);
  EXPECT_EQ(bridge->resolveFrameTarget("start", nullptr, &frame), nullptr);  // no such label
  EXPECT_EQ(bridge->findTarget(FakeHost::movie(b->movie), "../../c", 0, nullptr), FakeHost::movie(c->movie));
}

}  // namespace
}  // namespace coreplayer::testing
