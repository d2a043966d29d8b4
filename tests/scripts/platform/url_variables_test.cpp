// URLVariables' decoder and encoder (over the real escape natives, UTF-8 without a code page):
// repeated names, "+" and %-escapes, the pairs that are refused with Error 2101, and the text toString
// writes back.
#include <string>

#include "tests/scripts/platform/url_world.h"
#include "vm/core/inline_hashtable.h"
#include "vm/core/script_object.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class UrlVariablesTest : public UrlWorld {
 protected:
  Atom variables(std::initializer_list<Atom> args = {}) {
    Atom v = construct(urlClass("URLVariables"), args);
    keep[3] = object(v);
    return v;
  }
};

TEST_F(UrlVariablesTest, DecodeStoresEachPair) {
  run([&] {
    struct Case {
      const char* source;
      const char* name;
      const char* value;
    };
    const Case cases[] = {
        {"x=a+b%20c", "x", "a b c"},
        {"k==v", "k", "=v"},
        {"=v", "", "v"},
        {"e=", "e", ""},
        {"n=%C3%A9%E2%82%AC", "n", "\xC3\xA9\xE2\x82\xAC"},
        {"p=%zz%4g%41%4", "p", "zA"},
    };
    for (const Case& c : cases) {
      Atom v = variables();
      EXPECT_EQ(errorOf([&] { call(v, "decode", {str(c.source)}); }), -1) << c.source << ": " << text(thrown);
      EXPECT_EQ(text(get(v, c.name)), c.value) << c.source;
    }
    Atom v = variables({str("a=1&b=2&a=3&a=4")});
    EXPECT_EQ(text(get(v, "b")), "2");
    Atom a = get(v, "a");
    ASSERT_TRUE(object(a)->asArray()) << "a repeated name collects an Array";
    EXPECT_EQ(text(a), "1,3,4");
    // A later decode adds to what is there.
    call(v, "decode", {str("b=5")});
    EXPECT_EQ(text(get(v, "b")), "2,5");
  });
}

TEST_F(UrlVariablesTest, APairWithoutEqualsIsRefusedAndTheEarlierPairsStay) {
  run([&] {
    for (const char* source : {"", "a=1&", "word", "a=1&&b=2"}) {
      Atom v = variables();
      EXPECT_EQ(errorOf([&] { call(v, "decode", {str(source)}); }), 2101) << source;
    }
    Atom v = variables();
    errorOf([&] { call(v, "decode", {str("a=1&b")}); });
    EXPECT_EQ(text(get(v, "a")), "1");
    EXPECT_EQ(errorOf([&] { call(v, "decode", {korvex::kNullObjectAtom}); }), 1009);
    EXPECT_EQ(errorOf([&] { variables({str("word")}); }), 2101) << "the constructor decodes";
  });
}

TEST_F(UrlVariablesTest, ToStringWritesThePairsBack) {
  run([&] {
    Atom v = variables({str("a=1&b=2&a=3")});
    std::string out = text(call(v, "toString"));
    // The enumeration order of the two names is the object's own; a's pairs are adjacent and in order.
    EXPECT_TRUE(out == "a=1&a=3&b=2" || out == "b=2&a=1&a=3") << out;

    Atom w = variables();
    set(w, "s", str("a b+c/\xC3\xA9"));
    set(w, "n", korvex::kNullObjectAtom);
    EXPECT_EQ(text(call(w, "toString")).size(), std::string("s=a%20b%2Bc%2F%C3%A9&n=null").size());
    Atom only = variables();
    set(only, "s", str("a b"));
    EXPECT_EQ(text(call(only, "toString")), "s=a%20b");
    set(only, "s", korvex::kNullObjectAtom);
    EXPECT_EQ(text(call(only, "toString")), "s=null");
    set(only, "s", korvex::ArrayClass::of(toplevel)->newArray()->toAtom());
    EXPECT_EQ(text(call(only, "toString")), "") << "an empty Array writes nothing";
    EXPECT_EQ(text(call(variables(), "toString")), "");
    // What toString writes decodes to the same values.
    Atom again = variables({call(w, "toString")});
    EXPECT_EQ(text(get(again, "s")), "a b+c/\xC3\xA9");
  });
}

// The fuzzer's rule on a few hostile sources: decode stores or throws an Error, toString never fails.
TEST_F(UrlVariablesTest, HostileSourcesEndInVariablesOrAnError) {
  run([&] {
    struct Case {
      std::string source;
      int32_t error;  // -1: decoded
    };
    const Case cases[] = {
        {"toString=1", 1037},  // a name of the class's own method refuses the Array that would replace it
        {"decode=1&decode=2", 1037},
        {"constructor=3&constructor=4", -1},
        {std::string("a=\xFF\xFE%FF%00&%=%%"), -1},
        {std::string(2000, '&'), 2101},
        {"a=" + std::string(3000, '%'), -1},
    };
    for (const Case& c : cases) {
      Atom v = variables();
      keep[4] = object(str(c.source.c_str()));
      EXPECT_EQ(errorOf([&] { call(v, "decode", {str(c.source.c_str())}); }), c.error)
          << c.source.substr(0, 40);
      EXPECT_EQ(errorOf([&] { call(v, "toString"); }), -1) << c.source.substr(0, 40) << ": " << text(thrown);
    }
  });
}

// decode grows the variables' table pair by pair and toString's enumeration gives it its cache: each step
// moves the words to a new block. A replaced block, left to the collector, may still be designated by a stale
// stack word after the values it held are released and their memory reused; it must hold no copy of them.
TEST_F(UrlVariablesTest, TheBlocksATableLeavesBehindHoldNoValues) {
  run([&] {
    Atom v = variables();
    korvex::InlineHashtable* table = object(v)->getTable();
    // On the stack, so that the replaced blocks stay designated as a stale word would keep them.
    const Atom* left[16] = {};
    uint32_t words[16] = {};
    uint32_t blocks = 0;
    auto note = [&] {
      if (blocks == 0 || left[blocks - 1] != table->entries()) {
        ASSERT_LT(blocks, 16u);
        left[blocks] = table->entries();
        words[blocks++] = table->words();
      }
    };
    note();
    for (int i = 0; i < 12; i++) {
      call(v, "decode", {str(("n" + std::to_string(i) + "=v" + std::to_string(i) + "&n0=again").c_str())});
      note();
    }
    EXPECT_EQ(text(get(v, "n5")), "v5");
    std::string out = text(call(v, "toString"));
    EXPECT_NE(out.find("n11=v11"), std::string::npos) << out;
    note();
    ASSERT_GE(blocks, 4u) << "growth and the enumeration cache replaced the block";
    for (uint32_t b = 0; b + 1 < blocks; b++)
      for (uint32_t i = 0; i < words[b]; i++)
        EXPECT_EQ(left[b][i], Atom{0}) << "block " << b << " word " << i;
  });
}

}  // namespace
}  // namespace scripts_platform::testing
