#include "player/core/net/url_variables.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace coreplayer;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct FakeObject : UrlVariableObject {
  bool alive = true;
  Pairs set;
  bool isAlive() const override { return alive; }
  void setVariable(const char* name, const char* value) override { set.emplace_back(name, value); }
};

struct FakeVmObject : UrlPropertyObject {
  Pairs set;
  void setStringProperty(const char* name, const char* value) override { set.emplace_back(name, value); }
};

struct FakeListeners : ClickTagNotifier {
  std::vector<std::string> texts;
  void notifyClickTag(const char* text) override { texts.emplace_back(text); }
};

Pairs parse(const char* text, int32_t version = 9, bool useCodepage = false, bool fromPlayer = false) {
  FakeObject object;
  decodeUrlVariables(&object, text, useCodepage, version, fromPlayer, false, nullptr, false, nullptr);
  return object.set;
}

// The value of "v" in "v=<escaped>".
std::string value(const char* escaped, int32_t version = 9) {
  std::string text = std::string("v=") + escaped;
  Pairs p = parse(text.c_str(), version);
  return p.empty() ? "<none>" : p[0].second;
}

}  // namespace

TEST(UrlVariables, PairsAndEmptyNames) {
  EXPECT_EQ(parse("a=1&b=2"), (Pairs{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(parse("a=1&&b=2"), (Pairs{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(parse("=x&b=2"), (Pairs{{"b", "2"}}));
  EXPECT_EQ(parse("flag&b=x+y"), (Pairs{{"flag", ""}, {"b", "x y"}}));
}

TEST(UrlVariables, PercentEscapes) {
  struct Case {
    const char* escaped;
    int32_t version;
    std::string decoded;
  } cases[] = {
      {"%41%42", 9, "AB"}, {"x%4", 9, "x"},    // the '%' and the digit are dropped
      {"%4zQ", 9, "Q"},                        // all three characters
      {"%zzQ", 9, "zQ"},                       // the '%' and the first z
      {"x%", 9, "x"},      {"%00", 9, "%00"},  // kept from version 9 on
      {"a%00b", 8, "a"},                       // a NUL before: it ends the value
      {"%2B%3D", 9, "+="},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.escaped, c.version), c.decoded) << c.escaped;
}

TEST(UrlVariables, DecodeUrlCharKeepsSpecialsAndGathersRuns) {
  VexilString out;
  const char* text = "%26+%41";
  const char* p = text;
  while (*p) p = decodeUrlChar(p, out, 9, false, false, true, false);
  EXPECT_STREQ(out.c_str(), "%26+A");

  // A gathered run is one code-page text: 0x8E 0x8F are e acute and e grave there.
  VexilString run;
  const char* escapes = "%8E%8Fx";
  EXPECT_EQ(decodeUrlChar(escapes, run, 9, true, false, false, true), escapes + 6);
  EXPECT_STREQ(run.c_str(), "\xC3\xA9\xC3\xA8");
  VexilString dropped;
  const char* bad = "%8E%4zQ";
  EXPECT_EQ(decodeUrlChar(bad, dropped, 9, true, false, false, true), bad + 6);
  EXPECT_STREQ(dropped.c_str(), "");
}

TEST(UrlVariables, Utf8AndTheCodepageSwitch) {
  // UTF-8 passes through unchanged from version 6 while the switch is off.
  EXPECT_EQ(parse("n=caf\xC3\xA9", 6), (Pairs{{"n", "caf\xC3\xA9"}}));
  // With the switch in the text, a raw 0xE9 is a code-page character (E grave in this code page).
  Pairs p = parse("useCodepage=TRUE&n=\xE9", 6);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].second, "\xC3\x88");
  // From the player the switch counts only when the text holds an escape.
  EXPECT_EQ(parse("useCodepage=true&n=\xE9", 6, false, true)[1].second, "\xE9");
}

TEST(UrlVariables, ClickTagNotification) {
  struct Case {
    const char* text;
    bool notifies;
  } cases[] = {
      {"clickTAG=http://x", true},
      {"a=1&CLICKTAG=y", true},
      {"a=1;clicktag=y", true},
      {"myclicktag=y", false},
  };
  for (const auto& c : cases) {
    FakeObject object;
    FakeListeners listeners;
    decodeUrlVariables(&object, c.text, false, 9, false, false, nullptr, false, &listeners);
    EXPECT_EQ(listeners.texts.size(), c.notifies ? 1u : 0u) << c.text;
  }
}

TEST(UrlVariables, DeadObjectStillFeedsTheVmObjectAndHashStops) {
  FakeObject object;
  object.alive = false;
  FakeVmObject vm;
  decodeUrlVariables(&object, "a=1&b=2#c=3", false, 9, false, false, &vm, true, nullptr);
  EXPECT_TRUE(object.set.empty());
  EXPECT_EQ(vm.set, (Pairs{{"a", "1"}, {"b", "2"}}));
  decodeUrlVariables(nullptr, "a=1", false, 9, false, false, &vm, false, nullptr);
  EXPECT_EQ(vm.set.size(), 2u);
}

TEST(UrlVariables, MovieFileName) {
  EXPECT_STREQ(movieFileNameOf("http://h/dir/game.swf").c_str(), "game.swf");
  EXPECT_STREQ(movieFileNameOf("game.swf").c_str(), "Unknown");
  EXPECT_STREQ(movieFileNameOf(nullptr).c_str(), "Unknown");
}
