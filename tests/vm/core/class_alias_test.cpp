// Class aliases and the package-level functions as the toplevel runs them (errors by id and class).
#include <gtest/gtest.h>

#include <cmath>

#include "class_world_fixture.h"
#include "vm/core/class_alias.h"
#include "vm/core/inline_hashtable.h"
#include "vm/lib/uri_coding.h"

namespace korvex {
namespace {

class ClassAliasTest : public testing::ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    attachErrorClasses();
    pointA = makeClassObject(makeInstanceVTable(builtinPool, Traits::kNoPosition, "PointA"), "PointA");
    pointB = makeClassObject(makeInstanceVTable(builtinPool, Traits::kNoPosition, "PointB"), "PointB");
    aliases = toplevel->classAliases();
  }
  std::string aliasOf(ClassClosure* c) { return text(aliases->aliasFromTraits(toplevel, instanceTraits(c))); }
  static Traits* instanceTraits(ClassClosure* c) { return c->traits()->instanceTraits(); }

  ClassClosure* pointA = nullptr;
  ClassClosure* pointB = nullptr;
  ClassAliases* aliases = nullptr;
};

TEST_F(ClassAliasTest, ReRegisteringMovesTheAlias) {
  aliases->registerClassAlias(toplevel, latin1("Point"), pointA, nullptr);
  EXPECT_EQ(aliasOf(pointA), "Point");
  EXPECT_EQ(aliases->getClassByAlias(toplevel, latin1("Point"), nullptr), pointA);
  aliases->registerClassAlias(toplevel, latin1("Point"), pointB, nullptr);
  EXPECT_EQ(aliasOf(pointA), "");
  EXPECT_EQ(aliasOf(pointB), "Point");
  EXPECT_EQ(aliases->getClassByAlias(toplevel, latin1("Point"), nullptr), pointB);
  EXPECT_EQ(aliases->classForAlias(toplevel, latin1("Nothing"), nullptr), objectClass);
}

TEST_F(ClassAliasTest, CodeContextsKeepTheirOwnRegistration) {
  // Any collected object stands for a code context here.
  HeapHashtable* first = hold(HeapHashtable::create(gc.get(), 2));
  HeapHashtable* second = hold(HeapHashtable::create(gc.get(), 2));
  aliases->registerClassAlias(toplevel, latin1("P"), pointA, first);
  aliases->registerClassAlias(toplevel, latin1("P"), pointB, second);
  EXPECT_EQ(aliases->getClassByAlias(toplevel, latin1("P"), first), pointA);
  EXPECT_EQ(aliases->getClassByAlias(toplevel, latin1("P"), second), pointB);
  EXPECT_EQ(aliases->getClassByAlias(toplevel, latin1("P"), nullptr), pointB);  // the toplevel's: the latest
  HeapHashtable* third = hold(HeapHashtable::create(gc.get(), 2));
  EXPECT_EQ(aliases->classForAlias(toplevel, latin1("P"), third), pointB);
  // Moving within the first context takes the alias from the class registered there.
  aliases->registerClassAlias(toplevel, latin1("P"), pointB, first);
  EXPECT_EQ(aliases->getClassByAlias(toplevel, latin1("P"), first), pointB);
  EXPECT_EQ(aliasOf(pointA), "");
}

TEST_F(ClassAliasTest, ArgumentErrors) {
  struct Case {
    std::function<void()> call;
    const char* cls;
    const char* id;
  } cases[] = {
      {[&] { aliases->registerClassAlias(toplevel, latin1("X"), nullptr, nullptr); }, "TypeError", "2007"},
      {[&] { aliases->registerClassAlias(toplevel, nullptr, pointA, nullptr); }, "TypeError", "2007"},
      {[&] { aliases->registerClassAlias(toplevel, latin1(""), pointA, nullptr); }, "ArgumentError", "2085"},
      {[&] { aliases->getClassByAlias(toplevel, nullptr, nullptr); }, "TypeError", "2007"},
      {[&] { aliases->getClassByAlias(toplevel, latin1(""), nullptr); }, "ArgumentError", "2085"},
      {[&] { aliases->getClassByAlias(toplevel, latin1("Unknown"), nullptr); }, "ReferenceError", "1014"},
  };
  for (const Case& c : cases) {
    auto [cls, message] = thrownError(c.call);
    EXPECT_EQ(cls, c.cls) << message;
    EXPECT_NE(message.find(c.id), std::string::npos) << message;
  }
}

TEST_F(ClassAliasTest, PackageFunctionsThroughTheToplevel) {
  EXPECT_EQ(text(globalDecodeURI(toplevel, latin1("%3B%41"))), "%3BA");
  EXPECT_EQ(text(globalDecodeURIComponent(toplevel, latin1("%3B"))), ";");
  for (const char* bad : {"%", "%4", "%G1", "%C0%80"}) {
    auto [cls, message] = thrownError([&] { globalDecodeURI(toplevel, latin1(bad)); });
    EXPECT_NE(message.find("1052"), std::string::npos) << bad << ": " << message;
  }
  auto [cls, message] =
      thrownError([&] { globalEncodeURIComponent(toplevel, core->newStringUTF16(u"\xDC00", 1)); });
  EXPECT_NE(message.find("1052"), std::string::npos) << message;
  // The newest content has the supplementary bit.
  EXPECT_EQ(text(globalDecodeURIComponent(toplevel, latin1("%F0%9F%98%80"))), "\xF0\x9F\x98\x80");
  EXPECT_EQ(text(globalEscape(toplevel, core->newStringUTF16(u"\u0100 @", 3))), "%u0100%20@");
  EXPECT_EQ(text(globalUnescape(toplevel, latin1("%u0041%"))), "A%");
  EXPECT_EQ(text(globalEncodeURI(toplevel, nullptr)), "null");          // a null argument is the text "null"
  EXPECT_TRUE(std::isnan(globalParseInt(toplevel, latin1("NaN"), 0)));  // the declared default
  EXPECT_EQ(globalParseInt(toplevel, latin1(" 0x10"), 0), 16);
  EXPECT_EQ(globalParseFloat(toplevel, latin1("2.5e1px")), 25);
  EXPECT_TRUE(std::isnan(globalParseFloat(toplevel, latin1("px"))));
  EXPECT_FALSE(globalIsFinite(toplevel, std::nan("")));
  EXPECT_TRUE(globalIsNaN(toplevel, std::nan("")));
  EXPECT_TRUE(globalIsFinite(toplevel, 1e308));
  EXPECT_TRUE(globalBugzilla(toplevel, 504525));
  EXPECT_TRUE(globalBugzilla(toplevel, 661330));
  EXPECT_FALSE(globalBugzilla(toplevel, 12345));
}

}  // namespace
}  // namespace korvex
