#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "tests/legacy/legacy_fixture.h"

namespace coreplayer::testing {
namespace {

class StructureConversionsTest : public LegacyTest {
 protected:
  ScriptObject* record(std::initializer_list<std::pair<const char*, ScriptAtom>> properties) {
    ScriptObject* o = object();
    for (const auto& [key, value] : properties) set(o, key, value);
    return o;
  }
};

TEST_F(StructureConversionsTest, Rectangles) {
  SRECT r;
  ScriptObject* o =
      record({{"x", num(10.7)}, {"y", intAtom(-5)}, {"width", intAtom(20)}, {"height", str("4")}});
  ASSERT_TRUE(bridge->objectToRect(objectAtom(o), &r));
  EXPECT_EQ(r.xmin, 10);
  EXPECT_EQ(r.xmax, 30);
  EXPECT_EQ(r.ymin, -5);
  EXPECT_EQ(r.ymax, -1);
  EXPECT_TRUE(bridge->safeToRect(objectAtom(o), &r));
  EXPECT_FALSE(bridge->objectToRect(objectAtom(record({{"x", intAtom(1)}, {"y", intAtom(1)}})), &r));
  EXPECT_FALSE(bridge->objectToRect(intAtom(3), &r));
  // Huge numbers wrap instead of overflowing.
  set(o, "width", num(1e300));
  EXPECT_TRUE(bridge->objectToRect(objectAtom(o), &r));

  set(o, "width", objectAtom(object()));
  EXPECT_FALSE(bridge->safeToRect(objectAtom(o), &r));
  ASSERT_EQ(host->diagnostics.size(), 1u);
  EXPECT_EQ(host->diagnostics[0],
            "SafeToRect(): 'width' must be numeric. Object.valueOf() is not supported.\n");
}

TEST_F(StructureConversionsTest, PointsAndMatrices) {
  int32_t x = 0;
  int32_t y = 0;
  ASSERT_TRUE(bridge->objectToPoint(objectAtom(record({{"x", num(-2.9)}, {"y", intAtom(7)}})), &x, &y));
  EXPECT_EQ(x, -2);
  EXPECT_EQ(y, 7);
  MATRIX m;
  ScriptObject* o = record({{"a", intAtom(2)},
                            {"b", intAtom(0)},
                            {"c", intAtom(0)},
                            {"d", num(0.5)},
                            {"tx", num(1.5)},
                            {"ty", intAtom(-1)}});
  ASSERT_TRUE(bridge->objectToMatrix(objectAtom(o), &m));
  EXPECT_EQ(m.tx, 30);
  EXPECT_EQ(m.ty, -20);
  EXPECT_EQ(m.a, 0x20000);
  EXPECT_EQ(m.d, 0x8000);
}

TEST_F(StructureConversionsTest, Arrays) {
  ScriptObject* valued = object();
  bridge->defineNativeFunction(
      valued, name("valueOf"), [](NativeCallInfo& call) { call.result = intAtom(6); }, 0);
  ScriptObject* source = bridge->newArray(0);
  bridge->setElement(source, 0, str("1"));
  bridge->setElement(source, 1, objectAtom(valued));
  bridge->setElement(source, 2, intAtom(3));
  ScriptAtom value = objectAtom(source);
  EXPECT_EQ(bridge->copyArrayAsNumbers(&value, -1), 3);
  ScriptObject* copy = atomObject(value);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, source);
  EXPECT_EQ(copy->kind, kObjectArray);
  EXPECT_EQ(bridge->arrayLength(copy), 3);
  EXPECT_TRUE(atomString(copy->findOwn(name("0"), true)->value));  // only objects become numbers
  EXPECT_EQ(copy->findOwn(name("1"), true)->value, intAtom(6));

  value = objectAtom(record({{"x", str("2")}, {"width", intAtom(4)}}));
  bridge->rectToArray(&value);
  ScriptObject* rect = atomObject(value);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->findOwn(name("x"), true)->value, intAtom(2));
  EXPECT_EQ(rect->findOwn(name("y"), true), nullptr);
  EXPECT_EQ(rect->findOwn(name("width"), true)->value, intAtom(4));
}

TEST_F(StructureConversionsTest, FileFiltersAreCopiedAsTexts) {
  ScriptObject* source = bridge->newArray(0);
  bridge->setElement(source, 0,
                     objectAtom(record({{"description", str("Images")}, {"extension", str("*.png")}})));
  bridge->setElement(source, 1, objectAtom(record({{"description", str("Half")}, {"macType", intAtom(7)}})));
  bridge->setElement(source, 2, intAtom(5));
  ScriptAtom value = objectAtom(source);
  bridge->copyFileFilters(&value);
  ScriptObject* list = atomObject(value);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(bridge->arrayLength(list), 3);
  ScriptObject* first = atomObject(list->findOwn(name("0"), true)->value);
  ScriptObject* second = atomObject(list->findOwn(name("1"), true)->value);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(text(first->findOwn(name("extension"), true)->value), "*.png");
  EXPECT_EQ(second->findOwn(name("description"), true), nullptr);  // without its extension
  EXPECT_EQ(text(second->findOwn(name("macType"), true)->value), "7");
  EXPECT_EQ(list->findOwn(name("2"), true)->value, intAtom(5));
  value = intAtom(1);
  bridge->copyFileFilters(&value);
  EXPECT_EQ(value, intAtom(1));
}

TEST_F(StructureConversionsTest, String16ByContentVersion) {
  runVersion(6);
  ScriptAtom n = name("tile");
  EXPECT_EQ(bridge->atomToString16(n).rep(), atomString(n));
  EXPECT_FALSE(bridge->atomToString16(intAtom(12)).isCodePage());
  runVersion(5);
  // A text made for version 6 and later is made again in code-page form.
  VexilString16 old = bridge->atomToString16(n);
  EXPECT_TRUE(old.isCodePage());
  EXPECT_EQ(old.length(), 4u);
  EXPECT_TRUE(bridge->coerceToString16(objectAtom(object())).isEmpty());
  EXPECT_EQ(host->diagnostics.size(), 1u);
}

}  // namespace
}  // namespace coreplayer::testing
