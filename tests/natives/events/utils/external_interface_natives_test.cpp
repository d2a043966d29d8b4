// ExternalInterface's natives on the real player: no container (`available` false, evaluations and calls
// answer null once their checks pass), the quoting of host-script strings by content version, the callback
// registry shared with legacy content, the support functions sent once, the names marshalled of an object,
// and the errors: a null argument, no running code, a caller the page refuses.
#include <optional>
#include <string>

#include "legacy/xml/external_interface.h"
#include "natives/events/external_interface_host.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "tests/natives/net/net_natives_world.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/method_env.h"
#include "vm/lib/array_object.h"

namespace natives_testing {
namespace {

namespace ids = scripts_platform_ids;

// A container that lets every caller in, counting what it is given.
struct CountingHost : coreplayer::ExternalInterfaceHost {
  std::optional<std::string> evaluate(const std::string& script, const PermissionCheck&) override {
    evaluations++;
    last = script;
    return std::nullopt;
  }
  int evaluations = 0;
  std::string last;
};

class ExternalInterfaceNativesTest : public NetNativesWorld {
 protected:
  void SetUp() override {
    NetNativesWorld::SetUp();
    run([&] { keep[9] = external = classNamed("vexil.external::ExternalInterface"); });
  }
  void TearDown() override {
    coreplayer::setExternalInterfaceHostForTesting(nullptr);
    NetNativesWorld::TearDown();
  }
  // A static member by dispatch id, the class as receiver.
  Atom member(uint32_t dispatchId, std::initializer_list<Atom> args = {}) {
    QZgc::AllocaArray<Atom> argv(core->gc(), {external->toAtom()}, args);
    return external->vtable()->method(dispatchId)->coerceEnter(int32_t(args.size()), argv.data());
  }
  Atom quoted(Atom value) {
    return member(ids::kDisp_ExternalInterface_static_private__quotedStringFromString, {value});
  }
  Atom quotedError(Atom error) {
    return member(ids::kDisp_ExternalInterface_static_private__quotedStringFromError, {error});
  }
  Atom addCallback(const char* name, Atom wrapper) {
    return member(ids::kDisp_ExternalInterface_static_private__addCallback,
                  {str(name), wrapper, korvex::kFalseAtom});
  }
  coreplayer::ExternalInterfaceRegistry& registry() {
    return coreplayer::externalInterfaceRegistry(&*player);
  }
  // The `push` of an array [1] kept in keep[slot]: a Function that shows each call by growing the array.
  Atom growingHandler(size_t slot) {
    Atom list = construct(classNamed("Array"), {num(1)});
    keep[slot] = object(list);
    return get(list, "push", packageNs("http://tarro.org/AS3/2006/builtin"));
  }
  uint32_t lengthOf(size_t slot) { return static_cast<korvex::ArrayObject*>(keep[slot])->getLength(); }

  // Work as code of application content, which the page always lets in, and of remote content, which no
  // page lets in while none is known.
  template <class Work>
  void asApplication(Work&& work) {
    as("app:/a.swf", work);
  }
  template <class Work>
  void asRemote(Work&& work) {
    as("http://a.example/a.swf", work);
  }

  korvex::ClassClosure* external = nullptr;
};

TEST_F(ExternalInterfaceNativesTest, QuotingFollowsTheContentVersion) {
  struct Case {
    uint32_t version;
    bool fromError;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {25, false,
       "a\tb\x01"
       "c",
       "\"a\\tb\\u0001c\""},
      {24, false,
       "a\tb\x01"
       "c",
       "\"a\tb\x01"
       "c\""},
      {25, false, "x/y\\\"\b\f\n\r\x1f", "\"x\\/y\\\\\\\"\\b\\f\\n\\r\\u001F\""},
      {24, false, "x/y\\\"\n\r", "\"x/y\\\\\"\\n\\r\""},
      {25, false, "h\xC3\xA9", "\"h\xC3\xA9\""},
      {25, true, "Error: a\"b/", "\"Error: a\\\"b\\/\""},
      {24, true, "Error: a\"b\n", "\"Error: a\"b\n\""},
  };
  asApplication([&] {
    for (const Case& c : cases) {
      movie->swfVersion = c.version;
      const Atom out =
          c.fromError
              ? quotedError(construct(toplevel->builtinClass(korvex::kErrorClassIndex), {str(c.input + 7)}))
              : quoted(str(c.input));
      EXPECT_EQ(text(out), c.expected) << "version " << c.version << " input " << c.input;
    }
  });
}

TEST_F(ExternalInterfaceNativesTest, WithoutAContainerEvaluationsAndCallsAnswerNull) {
  asApplication([&] {
    EXPECT_EQ(get(external->toAtom(), "available"), korvex::kFalseAtom);
    EXPECT_TRUE(korvex::isNull(get(external->toAtom(), "objectID")));
    for (const char* text : {"1 + 1", "<invoke name=\"f\"/>", ""}) {
      EXPECT_TRUE(korvex::isNull(member(ids::kDisp_ExternalInterface_static_private__evalJS, {str(text)})));
      EXPECT_TRUE(korvex::isNull(member(ids::kDisp_ExternalInterface_static_private__callOut, {str(text)})));
    }
  });
}

TEST_F(ExternalInterfaceNativesTest, NullArgumentsAndMissingCodeRaiseTheirErrors) {
  struct Case {
    uint32_t dispatchId;
    const char* name;
  };
  const Case cases[] = {
      {ids::kDisp_ExternalInterface_static_private__evalJS, "expression"},
      {ids::kDisp_ExternalInterface_static_private__callOut, "request"},
      {ids::kDisp_ExternalInterface_static_private__quotedStringFromString, "string"},
      {ids::kDisp_ExternalInterface_static_private__quotedStringFromError, "error"},
  };
  asApplication([&] {
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);  // with one attached, messages carry their texts
    for (const Case& c : cases) {
      EXPECT_EQ(errorOf([&] { member(c.dispatchId, {korvex::kNullObjectAtom}); }), 2007) << c.name;
      EXPECT_NE(text(thrown).find(std::string("Parameter ") + c.name + " must be non-null"),
                std::string::npos)
          << text(thrown);
    }
    EXPECT_EQ(errorOf([&] {
                member(ids::kDisp_ExternalInterface_static_private__addCallback,
                       {korvex::kNullObjectAtom, growingHandler(5), korvex::kFalseAtom});
              }),
              2007);
    core->setDebugger(nullptr);
  });
  run([&] {
    for (uint32_t id : {ids::kDisp_ExternalInterface_static_private__evalJS,
                        ids::kDisp_ExternalInterface_static_private__callOut})
      EXPECT_EQ(errorOf([&] { member(id, {str("x")}); }), 2000) << "no running code";
    EXPECT_EQ(errorOf([&] { addCallback("x", growingHandler(5)); }), 2000);
    EXPECT_EQ(errorOf([&] { member(ids::kDisp_ExternalInterface_static_private__initJS); }), 2000);
    EXPECT_EQ(text(quoted(str("/"))), "\"/\"") << "quoting needs no caller";
  });
}

TEST_F(ExternalInterfaceNativesTest, ACallerThePageRefusesGetsSecurityError2060) {
  asRemote([&] {
    tarro::support::SilentDebugger debugger(core);
    core->setDebugger(&debugger);
    EXPECT_EQ(errorOf([&] { member(ids::kDisp_ExternalInterface_static_private__evalJS, {str("1")}); }),
              2060);
    EXPECT_NE(text(thrown).find("ExternalInterface caller http://a.example/a.swf cannot access <unknown>"),
              std::string::npos)
        << text(thrown);
    EXPECT_TRUE(
        korvex::isNull(member(ids::kDisp_ExternalInterface_static_private__callOut, {str("<invoke/>")})))
        << "a refused call answers null";
    EXPECT_EQ(errorOf([&] { member(ids::kDisp_ExternalInterface_static_private__initJS); }), 2060);
    EXPECT_FALSE(registry().initialised) << "a refused install is tried again";
    core->setDebugger(nullptr);
  });
}

TEST_F(ExternalInterfaceNativesTest, TheSupportFunctionsAreSentOnce) {
  CountingHost host;
  coreplayer::setExternalInterfaceHostForTesting(&host);
  asApplication([&] {
    member(ids::kDisp_ExternalInterface_static_private__initJS);
    member(ids::kDisp_ExternalInterface_static_private__initJS);
  });
  EXPECT_EQ(host.evaluations, 1);
  EXPECT_NE(host.last.find("function __vexil__toXML("), std::string::npos);
}

TEST_F(ExternalInterfaceNativesTest, ASecondCallbackOfOneNameFromOneContextReplacesTheFirst) {
  asApplication([&] {
    const Atom first = growingHandler(5), second = growingHandler(6);
    addCallback("f", first);
    addCallback("g", first);
    addCallback("f", second);
    const auto* live = dynamic_cast<const coreplayer::ScriptExternalCallback*>(registry().find("f"));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->closure()->toAtom(), second);
    const auto* retired = dynamic_cast<const coreplayer::ScriptExternalCallback*>(registry().replacedHead());
    ASSERT_NE(retired, nullptr);
    EXPECT_EQ(retired->closure()->toAtom(), first);
    EXPECT_EQ(coreplayer::externalCallbackNext(retired), nullptr) << "one retired record";
    int liveCount = 0;
    for (const coreplayer::ExternalCallback* r = registry().activeHead(); r;
         r = coreplayer::externalCallbackNext(r))
      liveCount++;
    EXPECT_EQ(liveCount, 2);
    EXPECT_EQ(registry().find("f")->invoke("req"), "") << "the wrapper's non-String answer gives no text";
    EXPECT_EQ(lengthOf(6), 3u) << "the newer closure ran with the request and the argument object";
    EXPECT_EQ(lengthOf(5), 1u);
  });
}

TEST_F(ExternalInterfaceNativesTest, PropertyNamesSkipDynamicFunctions) {
  asApplication([&] {
    const Atom plain = construct(classNamed("Object"));
    set(plain, "a", num(1));
    set(plain, "f", growingHandler(5));
    set(plain, "b", str("x"));
    auto* names = static_cast<korvex::ArrayObject*>(
        object(member(ids::kDisp_ExternalInterface_static_private__getPropNames, {plain})));
    std::string listed;
    for (uint32_t i = 0; i < names->getLength(); i++) listed += text(names->getUintProperty(i)) + ";";
    EXPECT_EQ(listed, "a;b;");
    const Atom point = construct(classNamed("vexil.geom::Point"), {num(1), num(2)});
    names = static_cast<korvex::ArrayObject*>(
        object(member(ids::kDisp_ExternalInterface_static_private__getPropNames, {point})));
    listed.clear();
    for (uint32_t i = 0; i < names->getLength(); i++) listed += text(names->getUintProperty(i)) + ";";
    EXPECT_NE(listed.find("x;"), std::string::npos) << listed;
    EXPECT_NE(listed.find("length;"), std::string::npos) << "a getter: " << listed;
    EXPECT_EQ(listed.find("clone"), std::string::npos) << "no method: " << listed;
    for (Atom v : {korvex::kNullObjectAtom, korvex::kUndefinedAtom, num(3)})
      EXPECT_EQ(static_cast<korvex::ArrayObject*>(
                    object(member(ids::kDisp_ExternalInterface_static_private__getPropNames, {v})))
                    ->getLength(),
                0u);
  });
}

}  // namespace
}  // namespace natives_testing
