#include "player/movie/text/text_snapshot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "node_fixture.h"
#include "player/core/util/c_string.h"
#include "player/movie/timeline/character_def.h"
#include "player/movie/timeline/script_thread.h"
#include "vm/gc/fixed_malloc.h"

namespace coreplayer::testing {
namespace {

// The glyph walk of the fake static texts: one glyph per ASCII character.
struct FakeTexts : TextSnapshotHost {
  explicit FakeTexts(QZgc::GC* gc) : table(gc) {}
  String16Table table;
  std::map<SObject*, std::string> texts, names;
  std::map<SObject*, std::vector<bool>> selected;
  // For hit tests: the glyph index under the point (direct), or the nearest one and its squared distance.
  std::map<SObject*, std::pair<int, double>> hits;

  bool isShuttingDown() const override { return false; }
  String16Owner& strings() override { return table; }
  char* copyInstanceName(SObject* n) override {
    return names.count(n) ? duplicateString(names[n].c_str()) : nullptr;
  }
  bool hasInstanceName(SObject* n, const char* name) override { return names.count(n) && names[n] == name; }
  bool editTextInSnapshot(SObject*) override { return false; }
  bool editTextContent(SObject*, VexilString*) override { return false; }
  bool getText(SObject* n, int32_t first, int32_t last, VexilString* out) override {
    const std::string& t = texts[n];
    if (last < 0) last = static_cast<int32_t>(t.size()) - 1;
    out->assignCString(t.substr(first, last - first + 1).c_str());
    return true;
  }
  void setTextSelected(SObject* n, int32_t first, int32_t last, bool select) override {
    auto& s = selected[n];
    s.resize(texts[n].size());
    for (int32_t i = first; i <= last; i++) s[i] = select;
  }
  bool isTextSelected(SObject* n, int32_t i) override {
    return i < static_cast<int32_t>(selected[n].size()) && selected[n][i];
  }
  void setTextSelectColor(SObject*, uint32_t) override {}
  int hitTestText(SObject* n, int32_t, int32_t, bool wantNearest, int32_t offset, int32_t* index,
                  double* distance) override {
    if (!hits.count(n)) return -1;
    auto [glyph, d] = hits[n];
    *index = offset + glyph;
    *distance = d;
    if (d == 0) return 1;
    return wantNearest ? 0 : -1;
  }
  bool getTextRunInfo(SObject*, int32_t, int32_t, int32_t, TextRunArray*) override { return true; }
};

class TextSnapshotTest : public NodeTest {
 protected:
  TextSnapshotTest() : texts(gc()), keep(gc(), kept, sizeof kept) {
    sprite.kind = kSpriteChar;
    staticText.kind = kTextChar;
    stage = keepNode(placed(nullptr));
    stage->setCharacter(&rootDef);
    rootDef.kind = kRootDisplayChar;
    clip = spriteUnder(stage, 1);
  }
  ~TextSnapshotTest() override {
    for (auto& k : kept) k = nullptr;
  }
  SObject* keepNode(SObject* n) {
    kept[keptCount++] = n;
    return n;
  }
  SObject* spriteUnder(SObject* parent, int32_t depth) {
    SObject* s = keepNode(placed(parent, depth));
    s->setCharacter(&sprite);
    ScriptThread* t = ScriptThread::create(gc(), &movieHost);
    t->rootMovie = movie(10);
    s->setTimeline(t, false);
    return s;
  }
  SObject* textUnder(SObject* parent, int32_t depth, const char* text) {
    SObject* n = keepNode(placed(parent, depth));
    n->setCharacter(&staticText);
    texts.texts[n] = text;
    return n;
  }
  TextSnapshotData* snapshot(SObject* of, bool byName = false) {
    auto* s = TextSnapshotData::create(texts, of, byName, stage);
    kept[keptCount++] = s;
    return s;
  }
  std::string utf8(const VexilString16& s) {
    char* u = s.duplicateUtf8();
    std::string r = u ? u : "";
    if (u) qzFree(u);
    return r;
  }

  CharacterDef sprite, staticText, rootDef;
  FakeTexts texts;
  void* kept[64] = {};
  int keptCount = 0;
  QZgc::GCRoot keep;
  SObject* stage = nullptr;
  SObject* clip = nullptr;
};

TEST_F(TextSnapshotTest, TextsRangesAndLineEndings) {
  textUnder(clip, 1, "ab");
  textUnder(clip, 2, "cd");
  TextSnapshotData* s = snapshot(clip);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getCount(texts), 4);
  EXPECT_EQ(utf8(s->getText(texts, 1, 2, false)), "bc");
  EXPECT_EQ(utf8(s->getText(texts, 1, 2, true)), "b\nc");
  EXPECT_EQ(utf8(s->getText(texts, -5, 99, false)), "abcd");
  EXPECT_EQ(s->findText(texts, 0, VexilString16::fromUtf8(texts.table, "CD", 10), false), 2);
  EXPECT_EQ(s->findText(texts, 0, VexilString16::fromUtf8(texts.table, "CD", 10), true), -1);
  EXPECT_EQ(s->findText(texts, 3, VexilString16::fromUtf8(texts.table, "cd", 10), true), -1);
}

TEST_F(TextSnapshotTest, SelectionIsClampedToTheCharacters) {
  textUnder(clip, 1, "ab");
  textUnder(clip, 2, "cd");
  TextSnapshotData* s = snapshot(clip);
  s->setSelected(texts, 5, 2, true);  // start lowered to 3, end raised to it
  EXPECT_FALSE(s->getSelected(texts, 0, 2));
  EXPECT_TRUE(s->getSelected(texts, 3, 3));
  EXPECT_EQ(utf8(s->getSelectedText(texts, false)), "d");
  s->setSelected(texts, 1, 2, true);
  EXPECT_EQ(utf8(s->getSelectedText(texts, true)), "b\ncd");
}

TEST_F(TextSnapshotTest, EmptyResultsOnceTheSpriteIsGone) {
  SObject* a = textUnder(clip, 1, "ab");
  texts.hits[a] = {0, 0.0};
  TextSnapshotData* s = snapshot(clip);
  EXPECT_EQ(s->hitTestTextNearPos(texts, 1, 1, 0), 0);
  stage->unlinkChild(clip);
  EXPECT_EQ(s->getCount(texts), 0);
  EXPECT_EQ(utf8(s->getText(texts, 0, 1, false)), "");
  EXPECT_EQ(utf8(s->getText(texts, 0, 1, true)), "");
  EXPECT_FALSE(s->getSelected(texts, 0, 1));
  EXPECT_EQ(s->findText(texts, 0, VexilString16::fromUtf8(texts.table, "a", 10), true), -1);
  EXPECT_EQ(s->hitTestTextNearPos(texts, 1, 1, 0), -1);
  EXPECT_FALSE(s->getTextRunInfo(texts, 0, 1, nullptr));
}

TEST_F(TextSnapshotTest, PathsDeeperThan32LevelsFail) {
  SObject* at = stage;
  for (int i = 0; i < 33; i++) at = spriteUnder(at, 1);
  EXPECT_EQ(snapshot(at), nullptr);  // 33 levels below the root
  EXPECT_NE(snapshot(at->parent()), nullptr);
  EXPECT_EQ(snapshot(textUnder(clip, 5, "x")), nullptr);  // not a sprite
}

TEST_F(TextSnapshotTest, TabOrderSortsItemsButNotTheText) {
  SObject* first = textUnder(clip, 1, "ab");
  first->setTabIndex(1);
  textUnder(clip, 2, "cd");
  TextSnapshotData* s = snapshot(clip);
  ASSERT_EQ(s->itemCount(), 2);
  EXPECT_EQ(s->item(0).depth, 2);
  EXPECT_EQ(s->item(1).tabIndex, 1);
  EXPECT_EQ(utf8(s->text()), "abcd");
}

TEST_F(TextSnapshotTest, ByNameAndNearestGlyph) {
  texts.names[clip] = "menu";
  SObject* a = textUnder(clip, 1, "ab");
  SObject* b = textUnder(clip, 2, "cd");
  texts.names[a] = "t1";
  texts.names[b] = "t2";
  texts.hits[a] = {1, 400.0 * 400.0};  // 20 pixels away
  texts.hits[b] = {0, 300.0 * 300.0};  // 15 pixels away
  TextSnapshotData* s = snapshot(clip, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getCount(texts), 4);
  EXPECT_EQ(s->hitTestTextNearPos(texts, 0, 0, 16), 2);  // b's glyph 0, after a's two characters
  EXPECT_EQ(s->hitTestTextNearPos(texts, 0, 0, 14), -1);
  EXPECT_EQ(s->hitTestTextNearPos(texts, 0, 0, 0), -1);  // no maximum distance: direct hits only
  texts.names[clip] = "renamed";
  EXPECT_EQ(s->getCount(texts), 0);
}

}  // namespace
}  // namespace coreplayer::testing
