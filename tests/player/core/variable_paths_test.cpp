#include "player/core/legacy/variable_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "player/core/legacy/level_names.h"
#include "player/core/util/hash_table.h"
#include "vm/gc/fixed_malloc.h"

using namespace coreplayer;

namespace {

// Display nodes and movies of the fake player; passed to the code under test as opaque pointers.
struct FakeNode {
  std::string name;
  int32_t depth = 0;
  FakeNode* parent = nullptr;
  bool levelRoot = false;
};
struct FakeMovie {
  FakeNode* root = nullptr;
  int32_t level = 0;
  std::string targetPath;
};

SObject* node(FakeNode* n) {
  return reinterpret_cast<SObject*>(n);
}
FakeNode* fake(SObject* n) {
  return reinterpret_cast<FakeNode*>(n);
}
ScriptThread* movie(FakeMovie* m) {
  return reinterpret_cast<ScriptThread*>(m);
}
FakeMovie* fake(ScriptThread* m) {
  return reinterpret_cast<FakeMovie*>(m);
}

// _level0 (a level root at depth 0) holding menu, which holds clip.
struct FakePlayer : VariablePathHost {
  FakeNode level0{"", 0, nullptr, true};
  FakeNode menuNode{"menu", 1, &level0};
  FakeNode clipNode{"clip", 2, &menuNode};
  FakeMovie root{&level0, 0, "/"};
  FakeMovie menu{&menuNode, 0, "/menu"};
  FakeMovie clip{&clipNode, 0, "/menu/clip"};
  // What splitFrameTarget resolves: reference -> movie and variable.
  std::map<std::string, std::pair<FakeMovie*, std::string>> targets;
  bool context = false;
  int32_t contextVersion = 9;
  bool version4 = false;

  bool hasActionContext() const override { return context; }
  int32_t actionContextVersion() const override { return contextVersion; }
  bool actionContextIsVersion4() const override { return version4; }
  bool isCaseSensitive() const override { return false; }
  SObject* rootNode(ScriptThread* m) const override { return node(fake(m)->root); }
  int32_t levelNumber(ScriptThread* m) const override { return fake(m)->level; }
  SObject* parent(SObject* n) const override { return node(fake(n)->parent); }
  bool isLevelRoot(SObject* n) const override { return fake(n)->levelRoot; }
  int32_t depth(SObject* n) const override { return fake(n)->depth; }
  const char* name(SObject* n) const override { return fake(n)->name.c_str(); }
  ScriptThread* splitFrameTarget(const char* reference, ScriptThread* start, VexilString* variable) override {
    auto it = targets.find(reference);
    if (it == targets.end()) return nullptr;
    variable->assignCString(it->second.second.c_str());
    return movie(it->second.first);
  }
  VexilString targetPath(ScriptThread* m) override { return VexilString(fake(m)->targetPath.c_str()); }

  std::string take(char* s) {
    std::string r = s;
    QZgc::systemFree(s);
    return r;
  }
  std::string full(FakeMovie* m, const char* reference) {
    return take(fullVariablePath(*this, movie(m), reference));
  }
  std::string normalize(FakeMovie* m, const char* reference) {
    return take(normalizeVariablePath(*this, m ? movie(m) : nullptr, reference));
  }
};

}  // namespace

TEST(FullVariablePath, ResolvedReferencesUseTheTargetPath) {
  FakePlayer p;
  p.targets = {{"score", {&p.root, "score"}},
               {"/menu/score", {&p.menu, "score"}},
               {"_root.menu.score", {&p.menu, "score"}}};
  EXPECT_EQ(p.full(&p.root, "score"), "_level0/:score");
  EXPECT_EQ(p.full(&p.root, "/menu/score"), "_level0/menu:score");
  EXPECT_EQ(p.full(&p.root, "_root.menu.score"), "_level0/menu:score");
  // A path that names nothing is normalised from no movie.
  EXPECT_EQ(p.full(&p.clip, "nosuch/x"), "_level0/nosuch:x");
}

TEST(NormalizeVariablePath, Segments) {
  FakePlayer p;
  struct Case {
    FakeMovie* from;
    const char* reference;
    const char* path;
  } cases[] = {
      {&p.clip, "x", "_level0/menu/clip:x"},         {&p.clip, "../x", "_level0/menu:x"},
      {&p.clip, "_parent._parent.x", "_level0:x"},   {&p.clip, "/a/b", "_level0/a:b"},
      {&p.clip, "_root.a.x", "_level0/a:x"},         {&p.clip, "a:x", "_level0/menu/clip/a:x"},
      {nullptr, "_level2/a:b", "_level2/a:b"},       {nullptr, "a/_level2", "_level0/a:_level2"},
      {nullptr, "_level2x/a", "_level0/_level2x:a"},  // fails the format test: an ordinary name
      {nullptr, "_global.x", "_global:x"},           {nullptr, "a..b.c", "_level0/a..b:c"},
  };
  for (const auto& c : cases) EXPECT_EQ(p.normalize(c.from, c.reference), c.path) << c.reference;
}

TEST(NormalizeVariablePath, ModesFollowTheActionContext) {
  FakePlayer p;
  p.context = true;
  p.contextVersion = 5;
  EXPECT_EQ(p.normalize(nullptr, "_global.x"), "_level0/_global:x");
  p.version4 = true;
  EXPECT_EQ(p.normalize(&p.menu, "_root.a.x"), "_level0/menu:_root.a.x");
  EXPECT_EQ(p.normalize(&p.menu, "_parent/x"), "_level0/menu/_parent:x");
}

TEST(NormalizeVariablePath, LevelsAndLimits) {
  FakePlayer p;
  FakeNode level3{"", 3, nullptr, true};
  FakeNode inner{"inner", 1, &level3};
  FakeMovie onLevel3{&inner, 0, ""};
  EXPECT_EQ(p.normalize(&onLevel3, "v"), "_level3/inner:v");

  std::string many;
  for (int i = 0; i < 300; i++) many += "s" + std::to_string(i) + "/";
  many += "v";
  std::string expected = "_level0";
  for (int i = 0; i < 256; i++) expected += (i == 255 ? ":s" : "/s") + std::to_string(i);
  EXPECT_EQ(p.normalize(nullptr, many.c_str()), expected);

  std::string longName(200, 'n');
  EXPECT_EQ(p.normalize(nullptr, (longName + "/v").c_str()),
            "_level0/" + std::string(127, 'n') + "/" + std::string(73, 'n') + ":v");
}

TEST(LevelNames, ParseAndFormat) {
  EXPECT_EQ(parseLevelName("_level12", false, true), 12);
  EXPECT_EQ(parseLevelName("_LEVEL1", false, false), 1);
  EXPECT_EQ(parseLevelName("_LEVEL1", false, true), -1);
  EXPECT_EQ(parseLevelName("_level0/", false, true), 0);
  EXPECT_EQ(parseLevelName("_level0x", false, true), -1);
  EXPECT_EQ(parseLevelName("_levelfoo", true, true), 0);
  EXPECT_EQ(parseLevelName("level1", true, true), -1);
  VexilString s;
  formatLevelName(s, kGlobalPseudoLevel);
  formatLevelName(s, 7);
  EXPECT_STREQ(s.c_str(), "_global_level7");
}

namespace {

struct Field : BoundTextField {
  BoundTextField* next = reinterpret_cast<BoundTextField*>(1);  // overwritten by bind
  BoundTextField* nextBound() const override { return next; }
  void setNextBound(BoundTextField* f) override { next = f; }
};

}  // namespace

TEST(EditTextTable, BindingChains) {
  EditTextTable table(15, StringHashTable::kOwnsKeys);
  Field a, b, c;
  std::string path = "_level0/:score";
  table.bind(path.c_str(), &a);
  table.bind(path.c_str(), &b);
  table.bind(path.c_str(), &c);
  path[0] = 'X';  // the table keeps its own copy
  EXPECT_EQ(table.boundFields("_LEVEL0/:SCORE"), &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(a.next, nullptr);

  EXPECT_TRUE(table.unbind("_level0/:score", &b));  // from the middle
  EXPECT_EQ(c.next, &a);
  EXPECT_EQ(b.next, &a);                            // its own link stays
  EXPECT_TRUE(table.unbind("_level0/:score", &c));  // the head: the older one takes its place
  EXPECT_EQ(table.boundFields("_level0/:score"), &a);
  EXPECT_TRUE(table.unbind("_level0/:score", &a));
  EXPECT_EQ(table.entryCount(), 0);
  EXPECT_FALSE(table.unbind("_level0/:score", &a));
}
