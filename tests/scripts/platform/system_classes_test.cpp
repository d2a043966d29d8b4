// The package functions' script layers (describeType, the qualified names, fscommand through its native to
// the player's host commands, the sampler's invocation counts' name conversion), System's totalMemory, the
// inert IME, the classes that cannot be constructed, Keyboard's constants and CharCodeStrings, and the
// library's error classes.
#include <string>

#include "tests/scripts/platform/fakes_system/system_fakes.h"
#include "tests/scripts/platform/platform_world.h"
#include "vm/core/definition_lookup.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::testing {
namespace {

class SystemClassesTest : public MovieWorld {
 protected:
  void SetUp() override {
    fakes::resetSystemFakes();
    MovieWorld::SetUp();
  }
  void TearDown() override {
    MovieWorld::TearDown();
    fakes::resetSystemFakes();
  }
  // A package function of the library called on its script's global object.
  Atom package(const char* uri, const char* function, std::initializer_list<Atom> args) {
    korvex::Multiname name(packageNs(uri), this->name(function));
    korvex::MethodEnv* script =
        korvex::DomainLookup::of(core)->findScriptEnvInDomainEnv(core->domainEnvOfMovie(movie), name);
    return call(core->initializedScriptGlobal(script)->toAtom(), function, args, packageNs(uri));
  }
  Atom coreDescription(Atom value) { return package("korvex", "describeType", {value, integer(1535)}); }
  Atom cls(const char* name) { return classNamed(name)->toAtom(); }
};

TEST_F(SystemClassesTest, DescribeTypeAddsTheAliasOnlyWhenThereIsOne) {
  run([&] {
    Atom value = construct(classNamed("vexil.geom::Point"));
    std::string plain = text(call(coreDescription(value), "toXMLString"));
    EXPECT_EQ(text(call(package("vexil.utils", "describeType", {value}), "toXMLString")), plain);
    package("vexil.net", "registerClassAlias", {str("my.Alias"), cls("vexil.geom::Point")});
    Atom described = package("vexil.utils", "describeType", {value});
    EXPECT_EQ(text(get(described, "@alias")), "my.Alias");
    EXPECT_NE(text(call(described, "toXMLString")), plain);
    EXPECT_EQ(text(package("vexil.utils", "getQualifiedClassName", {value})), "vexil.geom::Point");
    EXPECT_EQ(text(package("vexil.utils", "getQualifiedSuperclassName", {value})), "Object");
  });
}

TEST_F(SystemClassesTest, FscommandPassesItsTextsUnchanged) {
  run([&] {
    {
      auto* context =
          coreplayer::PlayerCodeContext::create(player->gc, core->domainEnvOfMovie(movie), movie, movie);
      korvex::MethodFrame frame(core, static_cast<korvex::CodeContext*>(context));
      package("vexil.system", "fscommand", {str("quit")});
      package("vexil.system", "fscommand", {str("exec"), str("a b")});
    }
    using Commands = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(world.parts.queuedRequests, (Commands{{"FSCommand:quit", ""}, {"FSCommand:exec", "a b"}}))
        << "the player's URL requests";
  });
}

// The invocation counts take a QName: any other name fails the conversion before the layer runs.
TEST_F(SystemClassesTest, TheInvocationCountsTakeAQName) {
  run([&] {
    Atom o = construct(toplevel->objectClass()->toAtom());
    for (const char* function :
         {"getInvocationCount", "getGetterInvocationCount", "getSetterInvocationCount"})
      EXPECT_EQ(errorOf([&] { package("vexil.sampler", function, {o, str("m")}); }), 1034) << function;
  });
}

TEST_F(SystemClassesTest, TotalMemoryIsTheNativeFigureWhileAUintHoldsIt) {
  run([&] {
    Atom system = cls("vexil.system::System");
    const double figure = number(get(system, "totalMemoryNumber"));
    ASSERT_GT(figure, 0);
    ASSERT_LT(figure, 4294967296.0);
    EXPECT_EQ(number(get(system, "totalMemory")), figure);
  });
}

TEST_F(SystemClassesTest, TheInputMethodIsInertAndCallsNoNative) {
  run([&] {
    Atom ime = cls("vexil.system::IME");
    int32_t before = fakes::systemFakes().nativeCalls;
    set(ime, "enabled", korvex::kTrueAtom);
    EXPECT_EQ(get(ime, "enabled"), korvex::kFalseAtom);
    set(ime, "conversionMode", str("KOREAN"));
    EXPECT_TRUE(korvex::isNull(get(ime, "conversionMode")));
    EXPECT_EQ(get(ime, "isSupported"), korvex::kFalseAtom);
    call(ime, "setCompositionString", {str("x")});
    call(ime, "doConversion");
    call(ime, "compositionSelectionChanged", {integer(1), integer(2)});
    call(ime, "compositionAbandoned");
    EXPECT_EQ(fakes::systemFakes().nativeCalls, before);
    EXPECT_EQ(text(get(cls("vexil.system::IMEConversionMode"), "KOREAN")), "KOREAN");
    EXPECT_EQ(text(get(cls("vexil.system::TouchscreenType"), "FINGER")), "finger");
    EXPECT_EQ(text(get(cls("vexil.system::ApplicationInstallerMode"), "INSTALL_WITH_SHORTCUTS")),
              "install_with_shortcuts");
  });
}

TEST_F(SystemClassesTest, ClassesOnlyTheRuntimeMakesRefuseNew) {
  run([&] {
    for (const char* name : {"vexil.system::System", "vexil.system::Capabilities", "vexil.system::FSCommand",
                             "vexil.system::IME", "vexil.system::ApplicationInstaller", "vexil.ui::Keyboard",
                             "vexil.ui::Mouse", "vexil.ui::GameInputDevice"}) {
      EXPECT_EQ(errorOf([&] { construct(classNamed(name)); }), 2012) << name;
    }
    for (const char* name : {"vexil.ui::KeyLocation", "vexil.ui::GameInput"})
      EXPECT_EQ(errorOf([&] { construct(classNamed(name)); }), -1) << name;
  });
}

TEST_F(SystemClassesTest, KeyboardHasItsNamesCharactersAndCodes) {
  run([&] {
    Atom keyboard = cls("vexil.ui::Keyboard");
    korvex::ArrayObject* names = object(get(keyboard, "CharCodeStrings"))->asArray();
    ASSERT_EQ(names->getLength(), 73u);
    EXPECT_EQ(text(names->getUintProperty(0)), "Up");
    EXPECT_EQ(text(names->getUintProperty(4)), "F1");
    EXPECT_EQ(text(names->getUintProperty(72)), "PlayPause");
    auto code = [&](const char* name) { return core->atomToString(get(keyboard, name))->charAt(0); };
    EXPECT_EQ(code("STRING_UPARROW"), 63232u);
    EXPECT_EQ(code("STRING_F35"), 63232u + 38);
    EXPECT_EQ(code("STRING_MODESWITCH"), 63232u + 71);
    EXPECT_FALSE(staticVisible(classNamed("vexil.ui::Keyboard"), "STRING_PLAYPAUSE", 738));
    EXPECT_TRUE(staticVisible(classNamed("vexil.ui::Keyboard"), "KEYNAME_F16", 738));
    EXPECT_FALSE(staticVisible(classNamed("vexil.ui::Keyboard"), "F16", 738));
    // Every key-character constant is U+F700 plus the position of its key name.
    for (uint32_t k = 0; k < 72; k++) {
      korvex::String* c =
          core->atomToString(object(keyboard)->getSlotAtom(ids::kSlot_Keyboard_static_STRING_UPARROW + k));
      ASSERT_EQ(c->length(), 1) << k;
      EXPECT_EQ(c->charAt(0), 0xF700u + k) << k;
    }
    EXPECT_EQ(number(get(keyboard, "F15")), 126);
    EXPECT_EQ(number(get(keyboard, "NUMPAD")), 21);
    struct Marked {
      const char* cls;
      const char* name;
      double value;
      int32_t api;
    } marked[] = {{"vexil.ui::Keyboard", "SEARCH", 16777247, 669},
                  {"vexil.ui::Keyboard", "PLAY_PAUSE", 16777248, 719},
                  {"vexil.ui::KeyLocation", "D_PAD", 4, 669}};
    for (const Marked& m : marked) {
      EXPECT_EQ(number(get(cls(m.cls), m.name)), m.value) << m.name;
      EXPECT_TRUE(staticVisible(classNamed(m.cls), m.name, m.api)) << m.name;
      EXPECT_FALSE(staticVisible(classNamed(m.cls), m.name, below(m.api))) << m.name;
    }
  });
}

TEST_F(SystemClassesTest, SqlErrorFillsItsDefaultsAndFormatsItsDetailId) {
  run([&] {
    korvex::ClassClosure* sqlError = classNamed("vexil.errors::SQLError");
    Atom e = construct(sqlError, {str("open")});
    EXPECT_EQ(text(get(e, "details")), "");
    EXPECT_EQ(get(e, "detailID"), integer(-1));
    EXPECT_EQ(get(e, "errorID"), integer(0));
    Atom args = get(e, "detailArguments");
    ASSERT_TRUE(korvex::isObject(args));
    EXPECT_EQ(object(args)->asArray()->getLength(), 0u);
    EXPECT_NE(get(construct(sqlError, {str("open")}), "detailArguments"), args);
    EXPECT_EQ(text(call(e, "toString")), "SQLError: '', details:'', operation:'open'");
    struct Case {
      int32_t detailID;
      const char* text;
    } cases[] = {{1234, "SQLError: 'm', details:'d', operation:'close', detailID:'1234'"},
                 {0, "SQLError: 'm', details:'d', operation:'close', detailID:'0'"},
                 {-1, "SQLError: 'm', details:'d', operation:'close'"}};
    for (const Case& c : cases) {
      Atom withId = construct(sqlError, {str("close"), str("d"), str("m"), integer(5), integer(c.detailID)});
      EXPECT_EQ(text(call(withId, "toString")), c.text);
      EXPECT_EQ(get(withId, "errorID"), integer(5));
    }
    Atom nullDetails = construct(sqlError, {korvex::kNullObjectAtom, korvex::kNullObjectAtom});
    EXPECT_EQ(text(get(nullDetails, "details")), "");
    EXPECT_TRUE(korvex::isNull(get(nullDetails, "operation")));

    Atom permission = construct(classNamed("vexil.errors::PermissionError"), {str("m"), integer(3)});
    EXPECT_EQ(get(permission, "errorID"), integer(3));
    EXPECT_EQ(text(call(permission, "toString")), "PermissionError: 'm'");
    EXPECT_EQ(text(get(construct(classNamed("vexil.errors::InvalidSWFError")), "name")), "Error");
  });
}

}  // namespace
}  // namespace scripts_platform::testing
