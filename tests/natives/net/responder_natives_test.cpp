// Responder's native constructor step and its two calls: `ResponderCall`, the database layer's, and
// `invokeResponder`, the remote-call layer's. Each of the two stored functions gets the one argument and a
// null one is skipped; what a function throws reaches the caller of the first, and is reported as uncaught
// for the content that made the Responder by the second, which answers whether the function ran.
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

TEST_F(ResponderNativesTest, InvokingAnswersWhetherTheFunctionRanAndReportsWhatItThrows) {
  using coreplayer::ResponderFunction;
  coreplayer::ResponderObject* both = nullptr;
  coreplayer::ResponderObject* resultOnly = nullptr;
  as("app:/main.swf", [&] {
    const Atom resultListener = newListener("result");
    const Atom statusListener = newListener("status");
    keep[0] = object(resultListener);
    keep[1] = object(statusListener);
    keep[2] = both = responder(handlerOf(resultListener), handlerOf(statusListener));
    keep[3] = resultOnly = responder(handlerOf(resultListener), korvex::kNullObjectAtom);
    EXPECT_EQ(both->securityContext.get(), keep[20]) << "the context of the code that made it";
  });
  // Replies arrive in another movie's code.
  as("http://other.example/x.swf", [&] {
    const struct {
      coreplayer::ResponderObject* responder;
      ResponderFunction which;
      bool ran;
      std::vector<std::string> calls;
    } cases[] = {
        {both, ResponderFunction::kResult, true, {"result:answer"}},
        {both, ResponderFunction::kStatus, true, {"status:answer"}},
        {resultOnly, ResponderFunction::kStatus, false, {}},
        {nullptr, ResponderFunction::kStatus, false, {}},
    };
    for (const auto& c : cases) {
      log.clear();
      EXPECT_EQ(coreplayer::invokeResponder(c.responder, c.which, newEvent("answer")), c.ran);
      std::vector<std::string> calls;
      for (const Delivery& d : log) calls.push_back(d.listener + ":" + d.type);
      EXPECT_EQ(calls, c.calls);
    }
    // A throwing function: the caller goes on, the answer is false, and the error is reported.
    actions["result"] = [&](coreplayer::EventObject*) { toplevel->throwArgumentError(2004); };
    const size_t before = core->lines.size();
    bool ran = true;
    EXPECT_EQ(
        errorOf([&] { ran = coreplayer::invokeResponder(both, ResponderFunction::kResult, newEvent("x")); }),
        -1);
    EXPECT_FALSE(ran);
    ASSERT_GT(core->lines.size(), before) << "reported as uncaught";
    EXPECT_NE(core->lines[before].find("2004"), std::string::npos) << core->lines[before];
    actions.erase("result");
  });
}

}  // namespace
}  // namespace natives_testing
