#include "vm/core/call_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core_fixture.h"

namespace korvex::testing {
namespace {

// Methods are opaque to the call stack; this core names method i "m<i>".
class NamingCore : public TestCore {
 public:
  using TestCore::TestCore;
  String* methodNameString(const MethodInfo* m) override {
    return intToString(static_cast<int32_t>(reinterpret_cast<uintptr_t>(m) / 16));
  }
};

class CallStackTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    core.reset();
    core = std::make_unique<NamingCore>(gc.get(), 0);
  }
  static MethodInfo* method(int i) { return reinterpret_cast<MethodInfo*>(uintptr_t(i) * 16); }
};

TEST_F(CallStackTest, NodesLinkAndUnlink) {
  AvmCore* c = core.get();
  {
    CallStackNode a(c, nullptr, method(1));
    EXPECT_EQ(a.depth(), 1);
    {
      CallStackNode inactive(c, nullptr);
      EXPECT_EQ(inactive.depth(), 0);
      CallStackNode b(c, core->internStringLatin1("[pseudo]"));
      EXPECT_EQ(b.depth(), 2);
      EXPECT_EQ(c->callStack, &b);
      EXPECT_EQ(b.next(), &a);
    }
    EXPECT_EQ(c->callStack, &a);
  }
  EXPECT_EQ(c->callStack, nullptr);
}

TEST_F(CallStackTest, TraceTextListsAtMost64Frames) {
  AvmCore* c = core.get();
  std::vector<std::unique_ptr<CallStackNode>> nodes;
  for (int i = 1; i <= 70; i++) nodes.push_back(std::make_unique<CallStackNode>(c, nullptr, method(i)));
  nodes.back()->setFile(core->internStringLatin1("a;b;c.as"));
  nodes.back()->setLine(12);
  StackTrace* t = StackTrace::create(gc.get(), c->callStack);
  EXPECT_EQ(t->count(), 70);
  std::string s = text(t->format(c));
  EXPECT_EQ(s.substr(0, 20), "\tat 70[a/b/c.as:12]\n");
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 63);
  EXPECT_EQ(s.substr(s.size() - 6), "\n\tat 7");  // frames 70 down to 7
  EXPECT_EQ(t->format(c), t->format(c));
  while (!nodes.empty()) nodes.pop_back();
}

TEST_F(CallStackTest, NativeMarkedFirstFrameLeavesALeadingNewline) {
  AvmCore* c = core.get();
  CallStackNode a(c, nullptr, method(1));
  CallStackNode b(c, nullptr, method(2));
  b.setNativeMarker(0x55);
  StackTrace* t = StackTrace::create(gc.get(), c->callStack);
  EXPECT_EQ(t->element(0).method, 1u);
  EXPECT_EQ(t->element(0).name, 0x55u);
  EXPECT_EQ(text(t->format(c)), "\n\tat 1");
}

TEST_F(CallStackTest, FileNamesInPathForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a;b;c.as", "a/b/c.as"},
               {"C:\\src;pkg;f.as", "C:\\src\\pkg\\f.as"},
               {"a;;b.as", "a/b.as"},
               {"a/;b.as", "a/b.as"},
               {"plain.as", "plain.as"}};
  for (const Case& k : cases) {
    std::string out;
    StackTrace::appendPathForm(out, k.in);
    EXPECT_EQ(out, k.out) << k.in;
  }
}

}  // namespace
}  // namespace korvex::testing
