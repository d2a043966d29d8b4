// The platform library's script initialisers: the order in which the first lookup of a class creates the
// classes of its script and of its bases' scripts, a base created by the same script, a script without
// classes, and the error-classes script's prototype names.
#include <string>
#include <vector>

#include "player/core/avm/player_avm_core.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/method_env.h"
#include "vm/core/scope_chain.h"
#include "vm/core/vtable.h"

namespace scripts_platform::testing {
namespace {

using Names = std::vector<std::string>;

class ScriptInitTest : public MovieWorld {};
// Without a movie: a movie's first script has the player make the window's Stage, whose classes then exist.
class ScriptInitOrderTest : public PlatformWorld {};

TEST_F(ScriptInitOrderTest, TheFirstLookupCreatesTheBasesScriptsFirstThenTheClassesOfItsScriptInOrder) {
  struct Case {
    int32_t index;
    Names created;
  };
  const Case cases[] = {
      {ids::kClass_Stage,
       {"vexil.display::FocusDirection", "vexil.events::EventDispatcher", "vexil.display::DisplayObject",
        "vexil.display::InteractiveObject", "vexil.display::DisplayObjectContainer", "vexil.display::Stage"}},
      {ids::kClass_ClipboardTransferMode,
       {"vexil.desktop::ClipboardFormats", "vexil.desktop::ClipboardTransferMode",
        "vexil.desktop::Clipboard"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created.back());
    TearDown();
    SetUp();
    run([&] {
      recordClassCreation();
      ASSERT_NE(libraryClass(c.index), nullptr);
      EXPECT_EQ(created, c.created);
    });
  }
}

TEST_F(ScriptInitTest, TheSampleSubclassesExtendTheSampleOfTheirOwnScript) {
  run([&] {
    korvex::ClassClosure* sample = libraryClass(ids::kClass_Sample);
    ASSERT_NE(sample, nullptr);
    for (int32_t index : {ids::kClass_NewObjectSample, ids::kClass_DeleteObjectSample}) {
      korvex::ClassClosure* sub = libraryClass(index);
      ASSERT_NE(sub, nullptr);
      SCOPED_TRACE(qualifiedName(sub));
      // The class's scope ends with its base's class object.
      korvex::ScopeChain* scope = sub->vtable()->init()->scope();
      ASSERT_GT(scope->size(), 0);
      EXPECT_EQ(scope->getScope(scope->size() - 1), sample->toAtom());
      EXPECT_EQ(sub->ivtable()->traits()->base(), sample->ivtable()->traits());
    }
  });
}

TEST_F(ScriptInitTest, AScriptOfFunctionsOnlyCreatesNoClass) {
  run([&] {
    recordClassCreation();
    korvex::Multiname getTimer(packageNs("vexil.utils"), name("getTimer"));
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(core->domainEnvOfMovie(movie), getTimer);
    ASSERT_NE(script, nullptr);
    korvex::ScriptObject* global = core->initializedScriptGlobal(script);
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(korvex::isObject(get(global->toAtom(), "getTimer", packageNs("vexil.utils"))));
    EXPECT_EQ(created, Names{});
  });
}

TEST_F(ScriptInitTest, TheErrorClassesPrototypesCarryTheirNames) {
  run([&] {
    const std::pair<int32_t, const char*> classes[] = {
        {ids::kClass_StackOverflowError, "StackOverflowError"},
        {ids::kClass_ScriptTimeoutError, "ScriptTimeoutError"},
        {ids::kClass_InvalidSWFError, "InvalidSWFError"},
    };
    recordClassCreation();
    for (const auto& [index, simpleName] : classes) {
      SCOPED_TRACE(simpleName);
      korvex::ClassClosure* c = libraryClass(index);
      ASSERT_NE(c, nullptr);
      Atom proto = c->getPrototype();
      EXPECT_EQ(text(get(proto, "name")), simpleName);
      // A dynamic property of the class's own prototype.
      EXPECT_EQ(call(proto, "propertyIsEnumerable", {str("name")}), korvex::kTrueAtom);
      // A new instance still takes its own name from Error's constructor.
      Atom error = construct(c, {str("m"), integer(7)});
      EXPECT_EQ(text(get(error, "name")), "Error");
      EXPECT_EQ(get(error, "errorID"), integer(7));
      EXPECT_EQ(text(call(error, "toString")), "Error: m");
    }
    EXPECT_EQ(created, (Names{"vexil.errors::StackOverflowError", "vexil.errors::ScriptTimeoutError",
                              "vexil.errors::InvalidSWFError"}));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
