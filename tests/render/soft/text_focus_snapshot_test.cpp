// The window's snapshot of the focused text field: what it keeps of the field, emptied without one, and
// which recreated field takes it over.
#include "render/soft/text_focus_snapshot.h"

#include <gtest/gtest.h>

#include "player/movie/node/node_host.h"
#include "player/movie/node/sobject.h"
#include "render/soft/window.h"
#include "tests/support/movie_test_env.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {
namespace {

class NamedField : public NodeTextField {
 public:
  static NamedField* create(QZgc::GC* gc) {
    return new (gc->alloc(sizeof(NamedField), QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced))
        NamedField();
  }
  const char* variableName() const override { return name; }
  void selection(int64_t* start, int64_t* end) const override {
    *start = first;
    *end = last;
  }
  int32_t horizontalScroll() const override { return 7; }
  int32_t verticalScroll() const override { return 3; }
  uint8_t stateByte() const override { return 0x41; }
  const char* name = "userName";
  int64_t first = 0;
  int64_t last = 0;
};

class FocusHost : public WindowHost {
 public:
  int32_t contentVersion() const override { return 10; }
  SObject* focusedTextNode() const override { return focused; }
  SObject* focused = nullptr;
};

class TextFocusSnapshotTest : public ::testing::Test {
 protected:
  tarro::testing::MovieTestEnv env;
  NodeHost nodeHost{env.gc()};
  void* kept[2] = {};
  QZgc::GCRoot keep{env.gc(), kept, sizeof kept};
  FocusHost host;
  Window window{&host};
};

TEST_F(TextFocusSnapshotTest, TheFocusedFieldIsKeptAndAnyOtherStateEmptiesTheSnapshot) {
  SObject* node = SObject::create(env.gc());
  NamedField* field = NamedField::create(env.gc());
  kept[0] = node;
  kept[1] = field;
  node->depth = 12;
  node->setEditText(field);
  field->first = (int64_t{1} << 32) + 5;  // positions are kept to 32 bits
  field->last = 9;
  host.focused = node;

  window.saveTextFocus(&window.textFocus);
  const TextFocusSnapshot& s = window.textFocus;
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(*s.variableName, "userName");
  EXPECT_EQ(s.depth, 12);
  EXPECT_EQ(s.selectionStart, 5);
  EXPECT_EQ(s.selectionEnd, 9);
  EXPECT_EQ(s.horizontalScroll, 7);
  EXPECT_EQ(s.verticalScroll, 3);
  EXPECT_EQ(s.state, 0x41);
  Window::clearTextFocus(&window.textFocus);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.depth, 0);
  EXPECT_EQ(s.selectionStart, 0);
  EXPECT_EQ(s.state, 0);

  // A field without a variable name, or no focused field at all, leaves the snapshot empty.
  for (bool focused : {true, false}) {
    field->name = "userName";
    window.saveTextFocus(&window.textFocus);
    field->name = nullptr;
    host.focused = focused ? node : nullptr;
    window.saveTextFocus(&window.textFocus);
    EXPECT_TRUE(s.empty()) << focused;
    EXPECT_EQ(s.depth, 0) << focused;
  }
}

TEST_F(TextFocusSnapshotTest, AFieldAtTheSameDepthWithTheSameNameInAnyCaseTakesItOver) {
  TextFocusSnapshot s;
  EXPECT_FALSE(s.matches(0, "name"));  // empty: restores nothing
  s.variableName = "userName";
  s.depth = 4;
  struct Case {
    int32_t depth;
    const char* name;
    bool takesOver;
  };
  const Case cases[] = {
      {4, "userName", true}, {4, "USERNAME", true},   {5, "userName", false},
      {4, "userNam", false}, {4, "userNames", false}, {4, nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.matches(c.depth, c.name), c.takesOver) << c.depth << (c.name ? c.name : "null");
}

}  // namespace
}  // namespace coreplayer
