// Class 14 and the player's callback registry as content reaches them: the host text helpers in both
// version rules, registering by name (replacing a record of the same movie, refusing a name held by
// another domain), calling a registered closure with the host's request, a movie's unload dropping its
// records, and a host without a script engine answering nothing.
#include <gtest/gtest.h>

#include "legacy/xml/external_interface.h"
#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

using coreplayer::ExternalCallback;
using coreplayer::externalInterfaceRegistry;

class ExternalInterfaceTest : public XmlWorld {
 protected:
  static constexpr uint32_t kClass = 14;
  static std::string shown(ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindNull        ? "(null)"
           : kind == coreplayer::kKindUndefined ? "(undefined)"
                                                : text(value);
  }
  static std::vector<std::string> names(const ExternalCallback* head) {
    std::vector<std::string> out;
    for (const ExternalCallback* r = head; r; r = coreplayer::externalCallbackNext(r))
      out.push_back(r->name());
    return out;
  }
};

TEST(ExternalInterfaceText, EscapingUnescapingAndQuoting) {
  EXPECT_EQ(coreplayer::escapeExternalXml("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&apos;");
  const struct {
    const char* in;
    const char* out;
  } unescaped[] = {
      {"&amp;lt;", "&lt;"},  // one step only
      {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
      {"&nbsp; & &am", "&nbsp; & &am"},
  };
  for (const auto& c : unescaped) EXPECT_EQ(coreplayer::unescapeExternalXml(c.in), c.out) << c.in;
  const struct {
    std::string in;
    const char* out;
  } quoted[] = {
      {"say \"hi\"\nnow\r", "say \\\"hi\\\"\\nnow\\r"},
      {"a\\\"); alert(1); (\"", "a\\\\\\\"); alert(1); (\\\""},  // the backslash cannot end the string
      {std::string("t\tb\x01", 4), "t\\u0009b\\u0001"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9z\xE2\x80\xA2", "x\\u2028y\\u2029z\xE2\x80\xA2"},
      {"", ""},
  };
  for (const auto& c : quoted) EXPECT_EQ(coreplayer::quoteForHostScript(c.in), c.out) << c.in;
}

TEST_F(ExternalInterfaceTest, TextMethodsGiveNullForAnEmptyResultUpToVersion8) {
  for (const int version : {8, 9}) {
    LegacyPlayer& w = world(version);
    w.run([&] {
      const ScriptAtom empty = version == 8 ? coreplayer::kNullValue : str("");
      for (const uint64_t index : {5u, 6u, 7u}) {
        EXPECT_EQ(shown(native(kClass, index, coreplayer::kUndefinedValue, {str("")})), shown(empty))
            << index << " v" << version;
        EXPECT_EQ(shown(native(kClass, index, coreplayer::kUndefinedValue, {})), shown(empty));
      }
      EXPECT_EQ(text(native(kClass, 6, coreplayer::kUndefinedValue, {str("&amp;lt;")})), "&lt;");
      EXPECT_EQ(text(native(kClass, 7, coreplayer::kUndefinedValue, {str("a\"b\n")})), "a\\\"b\\n");
      // An object argument is its string conversion first.
      EXPECT_EQ(text(native(kClass, 5, coreplayer::kUndefinedValue, {coreplayer::objectAtom(object())})),
                "[type Object]");
    });
  }
}

TEST_F(ExternalInterfaceTest, TheHostAnswersNothing) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    const ScriptAtom none = coreplayer::kUndefinedValue;
    EXPECT_EQ(shown(native(kClass, 8, none, {})), "false");
    EXPECT_EQ(shown(native(kClass, 100, none, {})), "false");
    EXPECT_EQ(shown(native(kClass, 1, none, {})), "(null)");
    EXPECT_EQ(shown(native(kClass, 3, none, {str("window.location")})), "(null)");
    EXPECT_EQ(shown(native(kClass, 4, none, {str("<invoke name=\"f\"/>")})), "(null)");
    EXPECT_EQ(shown(native(kClass, 99, none, {})), "(undefined)");
    EXPECT_FALSE(externalInterfaceRegistry(w.player()).initialised);
    native(kClass, 0, none, {});
    EXPECT_TRUE(externalInterfaceRegistry(w.player()).initialised);
  });
}

TEST_F(ExternalInterfaceTest, RegisteringReplacesRefusesAndTheUnloadDrops) {
  LegacyPlayer& w = world(8);
  const ScriptAtom first = w.recorder("first", str("one"));
  const ScriptAtom second = w.recorder("second", str("two"));
  w.run([&] {
    coreplayer::ExternalInterfaceRegistry& registry = externalInterfaceRegistry(w.player());
    registry.destroyAllCallbacks();
    const ScriptAtom none = coreplayer::kUndefinedValue;
    // Without a known page nothing may script it; the embedding's "always" lets the movie register.
    EXPECT_EQ(shown(native(kClass, 2, none, {str("f"), first})), "false");
    w.player()->scriptAccessMode = 1;
    // Two arguments, a closure object and a non-empty name.
    EXPECT_EQ(shown(native(kClass, 2, none, {str("f")})), "false");
    EXPECT_EQ(shown(native(kClass, 2, none, {str("f"), str("not a function")})), "false");
    EXPECT_EQ(shown(native(kClass, 2, none, {str(""), first})), "false");
    EXPECT_EQ(registry.activeHead(), nullptr);

    EXPECT_EQ(shown(native(kClass, 2, none, {str("f"), first})), "true");
    EXPECT_EQ(shown(native(kClass, 2, none, {str("g"), first})), "true");
    EXPECT_EQ(shown(native(kClass, 2, none, {str("f"), second})), "true");
    EXPECT_EQ(names(registry.activeHead()), (std::vector<std::string>{"g", "f"}));
    EXPECT_EQ(names(registry.replacedHead()), (std::vector<std::string>{"f"}));
    EXPECT_EQ(registry.find("F"), nullptr);  // names keep their case

    // The host's call reaches the closure of the later record with the request as its argument.
    ExternalCallback* f = registry.find("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->invoke("<invoke name=\"f\"/>"), "two");
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_NE(w.log[0].find("second"), std::string::npos) << w.log[0];
    EXPECT_NE(w.log[0].find("<invoke name=\"f\"/>"), std::string::npos) << w.log[0];

    // A name held by content of another domain is refused, and the holder stays.
    coreplayer::ScriptObject* foreign = foreignObject();
    QZgc::GCObject* heldBy = nullptr;
    EXPECT_FALSE(registry.registerCallback(
        std::make_unique<coreplayer::LegacyExternalCallback>(w.player(), "f", foreign->securityContext(),
                                                             coreplayer::atomObject(first), nullptr),
        &heldBy));
    EXPECT_EQ(heldBy, f->securityContext());
    EXPECT_EQ(registry.find("f"), f);

    // The root movie's unload drops the records it registered; the compatibility bit empties the replaced
    // list too.
    registry.dropMovieCallbacks(w.player()->rootMovie(), false);
    EXPECT_EQ(registry.activeHead(), nullptr);
    EXPECT_EQ(names(registry.replacedHead()), (std::vector<std::string>{"f"}));
    registry.dropMovieCallbacks(w.player()->rootMovie(), true);
    EXPECT_EQ(registry.replacedHead(), nullptr);
    w.player()->scriptAccessMode = 2;  // "never"
    EXPECT_EQ(shown(native(kClass, 2, none, {str("f"), first})), "false");
    w.player()->scriptAccessMode = 0;
  });
}

// A movie whose content goes (here the root movie cleared through the player's parts, as a load into its
// level clears it) takes the callbacks it registered: the player's own unload path reaches the registry.
TEST(ExternalInterfaceUnload, AMoviesUnloadDropsItsCallbacks) {
  TestHome home("legacy-external-unload");
  LegacyPlayer w(home.path, 8);
  const coreplayer::ScriptAtom closure = w.recorder("callback");
  w.player()->scriptAccessMode = 1;
  EXPECT_EQ(w.call(14, 2, coreplayer::kUndefinedValue, {w.text16("f"), closure}), coreplayer::kTrueValue);
  EXPECT_NE(externalInterfaceRegistry(w.player()).find("f"), nullptr);
  w.player()->enter([&] { w.player()->globals->parts().clearMovie(w.player()->rootMovie()); });
  EXPECT_EQ(externalInterfaceRegistry(w.player()).find("f"), nullptr);
}

}  // namespace
}  // namespace tarro::testing
