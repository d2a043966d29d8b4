// Class 300, the tokenizing native: each token a plain object of the target array with its kind, text,
// empty-element flag and attributes in the token's order; the tokenizer's status as the result; exactly
// three arguments and an object target, else nothing.
#include <gtest/gtest.h>

#include "tests/legacy/xml/xml_world.h"

namespace tarro::testing {
namespace {

class XmlTokenNativesTest : public XmlWorld {
 protected:
  // The tokens as "type:value[empty][name=value...]" joined by "|".
  static std::string tokens(LegacyPlayer& w, coreplayer::ScriptObject* array) {
    std::string out;
    for (int32_t i = 0;; i++) {
      coreplayer::ScriptObject* t = w.objectNamed(array, std::to_string(i).c_str());
      if (!t) return out;
      ScriptAtom type = coreplayer::kUndefinedValue, value = type, empty = type;
      w.bridge().getPropertyByName(t, "type", &type, 0, nullptr);
      w.bridge().getPropertyByName(t, "value", &value, 0, nullptr);
      w.bridge().getPropertyByName(t, "empty", &empty, 0, nullptr);
      out += (i ? "|" : "") + text(type) + ":" + text(value) + (empty == coreplayer::kTrueValue ? "/" : "");
      coreplayer::PropertyIterator it;
      coreplayer::ScriptObject::initPropertyIterator(it, w.objectNamed(t, "attrs"), false);
      while (coreplayer::PropertyEntry* slot = coreplayer::ScriptObject::nextProperty(it))
        out += "[" + w.text(slot->name()) + "=" + w.text(slot->plainValue()) + "]";
    }
  }
};

TEST_F(XmlTokenNativesTest, TokensBecomeObjectsOfTheArray) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    struct Case {
      const char* source;
      double result;
      const char* tokens;
    } const cases[] = {
        {"", 0, ""},
        {"<a x=\"1\" y='&lt;'>t &amp; u</a><b/>", 0, "1:a[y=<][x=1]|3:t & u|1:/a|1:b/"},
        {"<?xml v?><![CDATA[<c>]]>", 0, "4:<?xml v?>|6:<c>"},
        {"<a b=\"", -8, ""},
        {"<a><!-- c", -5, "1:a"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.source);
      coreplayer::ScriptObject* array = object();
      const ScriptAtom result =
          native(300, 0, coreplayer::kUndefinedValue, {str(c.source), coreplayer::objectAtom(array), num(0)});
      EXPECT_EQ(number(result), c.result);
      EXPECT_EQ(tokens(w, array), c.tokens);
    }
    // ignoreWhite drops white space between tags.
    coreplayer::ScriptObject* array = object();
    native(300, 0, coreplayer::kUndefinedValue,
           {str("<a> <b/> </a>"), coreplayer::objectAtom(array), coreplayer::kTrueValue});
    EXPECT_EQ(tokens(w, array), "1:a|1:b/|1:/a");
  });
}

TEST_F(XmlTokenNativesTest, NeedsThreeArgumentsAndAnObjectTarget) {
  LegacyPlayer& w = world(8);
  w.run([&] {
    coreplayer::ScriptObject* array = object();
    EXPECT_EQ(coreplayer::atomKind(
                  native(300, 0, coreplayer::kUndefinedValue, {str("<a/>"), coreplayer::objectAtom(array)})),
              coreplayer::kKindUndefined);
    EXPECT_EQ(
        coreplayer::atomKind(native(300, 0, coreplayer::kUndefinedValue, {str("<a/>"), num(1), num(0)})),
        coreplayer::kKindUndefined);
    EXPECT_EQ(tokens(w, array), "");
  });
}

}  // namespace
}  // namespace tarro::testing
