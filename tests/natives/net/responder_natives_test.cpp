// Responder's native constructor step and `ResponderCall`, the call the remote-call and database layers
// make: each of the two stored functions gets the one argument, a null one is skipped, and what a
// function throws reaches the caller.
#include "natives/net/responder_object.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "tests/natives/net/net_natives_world.h"
#include "vm/lib/function_object.h"

namespace natives_testing {
namespace {

class ResponderNativesTest : public NetNativesWorld {
 protected:
  // A Responder made as its script constructor makes it: the instance, then the native ctor.
  coreplayer::ResponderObject* responder(Atom result, Atom status) {
    auto* r = static_cast<coreplayer::ResponderObject*>(
        coreplayer::createResponderObjectInstance(classNamed("vexil.net.Responder")));
    scripts_platform::natives::Responder_private_ctor(r, function(result), function(status));
    return r;
  }
  static korvex::FunctionObject* function(Atom a) {
    // As the native thunk passes a Function value (a method closure here).
    return korvex::isObject(a) ? reinterpret_cast<korvex::FunctionObject*>(object(a)) : nullptr;
  }
};

TEST_F(ResponderNativesTest, EachFunctionGetsTheOneArgumentAndANullFunctionIsSkipped) {
  using coreplayer::ResponderFunction;
  as("app:/main.swf", [&] {
    const Atom resultListener = newListener("result");
    const Atom statusListener = newListener("status");
    keep[0] = object(resultListener);
    keep[1] = object(statusListener);
    auto* both = responder(handlerOf(resultListener), handlerOf(statusListener));
    keep[2] = both;
    auto* resultOnly = responder(handlerOf(resultListener), korvex::kNullObjectAtom);
    keep[3] = resultOnly;
    const struct {
      coreplayer::ResponderObject* responder;
      ResponderFunction which;
      const char* argument;
      std::vector<std::string> calls;  // listener:argument
    } cases[] = {
        {both, ResponderFunction::kResult, "answer", {"result:answer"}},
        {both, ResponderFunction::kStatus, "failure", {"status:failure"}},
        {resultOnly, ResponderFunction::kStatus, "failure", {}},
        {nullptr, ResponderFunction::kResult, "answer", {}},
    };
    for (const auto& c : cases) {
      log.clear();
      coreplayer::ResponderCall(c.responder, c.which, newEvent(c.argument));
      std::vector<std::string> calls;
      for (const Delivery& d : log) calls.push_back(d.listener + ":" + d.type);
      EXPECT_EQ(calls, c.calls) << c.argument;
    }
    // What the function throws is the caller's.
    actions["result"] = [&](coreplayer::EventObject*) { toplevel->throwArgumentError(2004); };
    EXPECT_EQ(errorOf([&] { coreplayer::ResponderCall(both, ResponderFunction::kResult, newEvent("x")); }),
              2004);
    actions.erase("result");
  });
}

}  // namespace
}  // namespace natives_testing
