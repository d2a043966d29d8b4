// The sampler's member-name enumeration through the real VM: getMemberNames walked by for-each and for-in
// loops in bytecode (probe.MemberNames, movie/sampler.asd) over objects of probe.NamedDerived, which extends
// probe.NamedBase, with the VM's sampler attached.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diag/sampler/member_name_enumerator.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/core/multiname_table.h"
#include "vm/core/sampler.h"
#include "vm/lib/array_object.h"
#include "vm/lib/qname_object.h"

namespace scripts_platform::testing {
namespace {

using Name = std::pair<std::string, std::string>;  // namespace URI, local name

class SamplerMembersTest : public MovieWorld {
 protected:
  // The QNames of an Array as (uri, local name); a value that is no QName reads as ("?", its text).
  std::vector<Name> names(Atom array) {
    std::vector<Name> out;
    auto* a = static_cast<korvex::ArrayObject*>(object(array));
    for (uint32_t i = 0; i < a->getLength(); i++) {
      Atom v = a->getUintProperty(i);
      if (korvex::QNameObject* q = korvex::QNameClass::asQName(v))
        out.push_back({text(q->uri()->toAtom()), text(q->localName()->toAtom())});
      else
        out.push_back({"?", v == korvex::kUndefinedAtom ? "undefined" : text(v)});
    }
    return out;
  }
  // Each level's names in its table order, from the traits up through its bases.
  std::vector<std::vector<Name>> levels(korvex::Traits* traits) {
    std::vector<std::vector<Name>> out;
    for (korvex::TraitsBindings* b = traits->getTraitsBindings(toplevel); b; b = b->base()) {
      out.emplace_back();
      for (uint32_t i = b->table()->nextIndex(0); i; i = b->table()->nextIndex(i)) {
        const korvex::MultinameQuad& q = b->table()->at(i - 1);
        out.back().push_back({text(q.ns->uri()->toAtom()), text(q.name->toAtom())});
      }
    }
    return out;
  }
  Atom each(Atom o, bool instanceNames = false) {
    return call(movieClass("probe.MemberNames")->toAtom(), "each",
                {o, instanceNames ? korvex::kTrueAtom : korvex::kFalseAtom});
  }
};

TEST_F(SamplerMembersTest, ForEachYieldsEveryLevelsNamesFromTheClassUp) {
  run([&] {
    korvex::Sampler sampler(core);
    korvex::ClassClosure* derived = movieClass("probe.NamedDerived");
    Atom instance = construct(derived, {});
    keep[3] = object(instance);
    const std::vector<std::vector<Name>> expected = levels(derived->ivtable()->traits());
    ASSERT_GE(expected.size(), 3u) << "NamedDerived, NamedBase, Object";
    EXPECT_EQ(std::set<Name>(expected[0].begin(), expected[0].end()).count({"", "c"}), 1u);
    EXPECT_EQ(expected[0].size(), 2u) << "c and the private d";
    EXPECT_EQ(std::set<Name>(expected[1].begin(), expected[1].end()), (std::set<Name>{{"", "a"}, {"", "b"}}));
    std::vector<Name> flat;
    for (const auto& level : expected) flat.insert(flat.end(), level.begin(), level.end());

    // Each level whole and once, the class's first; the private name keeps its namespace.
    EXPECT_EQ(names(each(instance)), flat);
    // A class object asked for its instances' names walks the same levels; otherwise its own class traits.
    EXPECT_EQ(names(each(derived->toAtom(), true)), flat);
    std::vector<Name> classLevels;
    for (const auto& level : levels(derived->vtable()->traits()))
      classLevels.insert(classLevels.end(), level.begin(), level.end());
    EXPECT_EQ(names(each(derived->toAtom(), false)), classLevels);

    // The class description is made once and kept by the sampler.
    korvex::VTable* description = sampler.memberEnumeratorVTable();
    ASSERT_NE(description, nullptr);
    each(instance);
    EXPECT_EQ(sampler.memberEnumeratorVTable(), description);
  });
}

TEST_F(SamplerMembersTest, ForInEndsTheWalkAtOnce) {
  run([&] {
    korvex::Sampler sampler(core);
    Atom instance = construct(movieClass("probe.NamedDerived"), {});
    keep[3] = object(instance);
    // The for-in body runs once with undefined; the for-each after it over the same object yields nothing.
    EXPECT_EQ(names(call(movieClass("probe.MemberNames")->toAtom(), "inThenEach", {instance})),
              (std::vector<Name>{{"?", "undefined"}, {"?", "|"}}));
  });
}

TEST_F(SamplerMembersTest, WithoutASamplerOrAnObjectTheAnswerIsUndefined) {
  run([&] {
    Atom instance = construct(movieClass("probe.NamedDerived"), {});
    keep[3] = object(instance);
    auto getMemberNames = [&](Atom o) {
      return scripts_platform::natives::global_getMemberNames(object(instance), o, false);
    };
    EXPECT_EQ(getMemberNames(instance), korvex::kUndefinedAtom) << "no sampler attached";
    korvex::Sampler sampler(core);
    EXPECT_EQ(getMemberNames(korvex::kNullObjectAtom), korvex::kUndefinedAtom);
    EXPECT_EQ(getMemberNames(korvex::kUndefinedAtom), korvex::kUndefinedAtom);
    EXPECT_EQ(getMemberNames(integer(5)), korvex::kUndefinedAtom);
    EXPECT_TRUE(korvex::isObject(getMemberNames(instance)));

    // An enumerator made without traits enumerates nothing.
    auto* empty = korvex::ScriptObject::createOf<diag::MemberNameEnumerator>(
        diag::MemberNameEnumerator::classDescription(&sampler, toplevel), nullptr);
    EXPECT_EQ(empty->nextNameIndex(0), 0);
    EXPECT_EQ(empty->nextValue(1), korvex::kUndefinedAtom);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
