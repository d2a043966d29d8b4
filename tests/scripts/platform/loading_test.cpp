// The loading contexts, the security and domain classes, and Loader and LoaderInfo over their real natives,
// as code of a remote movie: the context defaults and their completion, the copy of the parameters, the
// refused members, the uncaught-error dispatchers, the sandbox-bridge functions with the copies of what
// crosses them, and the file-promise reads in chunks with their listeners (a script timeout ends a read
// that never runs dry).
#include <string>
#include <vector>

#include "natives/display/application_domain_object.h"
#include "natives/display/loader_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/platform_types.h"
#include "scripts/platform/system/sandbox_bridge.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/url_world.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/regexp_object.h"

namespace scripts_platform::testing {
namespace {

class LoadingTest : public UrlWorld {
 protected:
  // Work done as the movie's code, of a remote movie (display objects are made and registered only for
  // such code).
  template <class Work>
  void asMovie(Work&& work) {
    as(kRemoteMovie, [&] {
      // An error nobody expected fails the test with its text instead of leaving through the test body.
      if (errorOf(work) != -1) ADD_FAILURE() << "uncaught: " << text(thrown);
    });
  }
  static coreplayer::LoaderObject* loaderOf(Atom l) {
    return static_cast<coreplayer::LoaderObject*>(object(l));
  }
  static coreplayer::LoaderInfoObject* infoOf(Atom l) { return loaderOf(l)->contentLoaderInfo(); }
  // The bytes of a promise's stream still to be read.
  uint32_t unread(Atom promise) {
    return korvex::AvmCore::toUint32(get(get(promise, "stream"), "bytesAvailable"));
  }
  Atom make(const char* cls, std::initializer_list<Atom> args = {}) {
    return construct(classNamed(cls), args);
  }
  Atom loader() {
    Atom l = korvex::kNullObjectAtom;
    if (errorOf([&] { l = make("vexil.display::Loader"); }) != -1)
      ADD_FAILURE() << "new Loader: " << text(thrown);
    keep[3] = object(l);
    return l;
  }
  Atom bytes(uint32_t n) {
    Atom b = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    set(b, "length", integer(int32_t(n)));
    set(b, "position", integer(0));
    return b;
  }
  // A movie promise over a stream of n bytes (none: open answers null).
  Atom promise(bool async, int64_t n) {
    Atom p = construct(movieClass("probe.BytesPromise"));
    keep[4] = object(p);
    set(p, "async", korvex::booleanAtom(async));
    if (n >= 0) set(p, "stream", bytes(uint32_t(n)));
    return p;
  }
  Atom null() { return korvex::kNullObjectAtom; }
  Atom currentDomain() {
    return get(classNamed("vexil.system::ApplicationDomain")->toAtom(), "currentDomain");
  }
  static coreplayer::ApplicationDomainObject* domainOf(Atom domain) {
    return static_cast<coreplayer::ApplicationDomainObject*>(object(domain));
  }
};

TEST_F(LoadingTest, ALoaderContextsDefaultsAndCodeImportBySandbox) {
  asMovie([&] {
    Atom c = make("vexil.system::LoaderContext");
    EXPECT_EQ(get(c, "checkPolicyFile"), korvex::kFalseAtom);
    for (const char* name : {"applicationDomain", "securityDomain", "requestedContentParent", "parameters"})
      EXPECT_EQ(get(c, name), null()) << name;
    EXPECT_EQ(text(get(c, "imageDecodingPolicy")), "onDemand");
    EXPECT_EQ(get(c, "allowCodeImport"), korvex::kTrueAtom);
    set(c, "allowLoadBytesCodeExecution", korvex::kFalseAtom);
    EXPECT_EQ(get(c, "allowCodeImport"), korvex::kFalseAtom);
    set(c, "allowCodeImport", korvex::kTrueAtom);
    EXPECT_EQ(get(c, "allowLoadBytesCodeExecution"), korvex::kTrueAtom);

    asCode(kApplicationMovie, [&] {
      EXPECT_EQ(get(make("vexil.system::LoaderContext"), "allowCodeImport"), korvex::kFalseAtom);
    });

    Atom jpeg = make("vexil.system::JPEGLoaderContext", {num(0.5)});
    EXPECT_EQ(number(get(jpeg, "deblockingFilter")), 0.5);
    EXPECT_EQ(text(get(jpeg, "imageDecodingPolicy")), "onDemand");
    EXPECT_EQ(number(get(make("vexil.system::JPEGLoaderContext"), "deblockingFilter")), 0);
  });
}

// A script makes a SecurityDomain only through SecurityDomain.currentDomain.
TEST_F(LoadingTest, TheDomainConstructorsCallTheirNativesAndSecurityCannotBeMade) {
  asMovie([&] {
    EXPECT_EQ(errorOf([&] { make("vexil.system::Security"); }), 2012);
    // A new domain without a parent is a child of the system domain, not of the running code's.
    Atom made = make("vexil.system::ApplicationDomain");
    EXPECT_TRUE(domainOf(made)->domainEnv.get()) << "the native made its domain";
    EXPECT_FALSE(domainOf(made)->sameDomain(domainOf(currentDomain())));
    EXPECT_EQ(errorOf([&] { make("vexil.system::SecurityDomain"); }), 2012);
  });
}

// The bridge functions copy what crosses them: the callee gets copies of its arguments (a function as a
// bridge function of its own, an Error and a RegExp as new ones of their class) and the caller a copy of
// the result.
TEST_F(LoadingTest, TheSandboxBridgeProxyDuplicatesAroundTheTarget) {
  asMovie([&] {
    korvex::ClassClosure* security = classNamed("vexil.system::Security");
    Atom bridge = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
    keep[5] = object(bridge);
    Atom log = movieClass("probe.TimerLog")->toAtom();
    auto proxyOf = [&](const char* name) {
      Atom proxy =
          system::createSandboxBridgeProxy(security, name ? get(log, name) : null(), null(), bridge, bridge);
      keep[6] = object(proxy);
      return proxy;
    };
    // A null target: TypeError 1009; a target that throws: its error propagates.
    EXPECT_EQ(errorOf([&] { apply(proxyOf(nullptr), null()); }), 1009);
    EXPECT_EQ(errorOf([&] { apply(proxyOf("boom"), null()); }), 77);
    apply(proxyOf("called"), null(), {str("a"), integer(2)});
    EXPECT_EQ(text(get(log, "log")), "call(a,2);");

    // What the callee changes in its argument stays on its copy, and the result is a copy again.
    Atom argument = construct(toplevel->objectClass());
    keep[7] = object(argument);
    set(argument, "n", integer(1));
    Atom result = apply(proxyOf("mark"), null(), {argument});
    keep[8] = object(result);
    Atom held = get(log, "held");
    EXPECT_NE(held, argument);
    EXPECT_EQ(number(get(held, "n")), 1);
    EXPECT_EQ(get(argument, "marked"), korvex::kUndefinedAtom);
    EXPECT_NE(result, held);
    EXPECT_EQ(get(result, "marked"), korvex::kTrueAtom);
    EXPECT_EQ(number(get(result, "n")), 1);

    // A function crosses as a bridge function that still reaches it.
    Atom called = get(log, "called");
    apply(proxyOf("invoke"), null(), {called});
    EXPECT_NE(get(log, "held"), called);
    EXPECT_TRUE(toplevel->functionClass()->isType(get(log, "held")));
    EXPECT_EQ(text(get(log, "log")), "call(a,2);call(x);");

    // An Error and a RegExp arrive as new objects of their class with the enumerable properties copied.
    struct Case {
      int32_t classIndex;
      std::initializer_list<Atom> args;
    };
    const Case cases[] = {{korvex::kErrorClassIndex, {str("broken"), integer(5)}},
                          {korvex::kRegExpClassIndex, {str("a+"), str("g")}}};
    for (const Case& c : cases) {
      korvex::ClassClosure* cls = toplevel->builtinClass(c.classIndex);
      Atom original = construct(cls, c.args);
      keep[9] = object(original);
      set(original, "extra", str("kept"));
      apply(proxyOf("keep"), null(), {original});
      Atom copy = get(log, "held");
      EXPECT_NE(copy, original) << c.classIndex;
      EXPECT_TRUE(cls->isType(copy)) << c.classIndex;
      EXPECT_EQ(text(get(copy, "extra")), "kept") << c.classIndex;
      if (c.classIndex == korvex::kErrorClassIndex) EXPECT_EQ(text(get(copy, "message")), "broken");
    }
  });
}

// The two natives under the bridge functions answer null for a side that is not an object, no array or one
// too long to cross.
TEST_F(LoadingTest, TheBridgeNativesAnswerNullWithoutASideOrArguments) {
  asMovie([&] {
    korvex::ClassClosure* security = classNamed("vexil.system::Security");
    Atom args = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
    keep[5] = object(args);
    object(args)->setUintProperty(0, str("v"));
    auto input = [&](Atom side, Atom array) {
      Atom argv[3] = {security->toAtom(), side, array};
      return security->vtable()
          ->method(ids::kDisp_Security_static_internal_duplicateSandboxBridgeInputArguments)
          ->coerceEnter(2, argv);
    };
    auto output = [&](Atom side, Atom value) {
      Atom argv[3] = {security->toAtom(), side, value};
      return security->vtable()
          ->method(ids::kDisp_Security_static_internal_duplicateSandboxBridgeOutputArgument)
          ->coerceEnter(2, argv);
    };
    EXPECT_EQ(input(num(3), args), null());
    EXPECT_EQ(input(null(), args), null());
    EXPECT_EQ(input(args, null()), null());
    // An array of 2^29 elements or more does not cross (a sparse one here: nothing is allocated for it).
    Atom huge = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
    keep[6] = object(huge);
    set(huge, "length", num(536870912.0));
    EXPECT_EQ(input(args, huge), null());
    Atom copied = input(args, args);
    EXPECT_NE(copied, args);
    EXPECT_EQ(text(object(copied)->getUintProperty(0)), "v");
    EXPECT_EQ(output(num(3), str("v")), null());
    EXPECT_EQ(text(output(args, str("v"))), "v");
  });
}

TEST_F(LoadingTest, LoadsCompleteTheirContextAndHandTheNativeACopyOfTheParameters) {
  asMovie([&] {
    Atom l = loader();
    Atom current = currentDomain();
    keep[5] = object(current);
    Atom request = construct(urlClass("URLRequest"), {str("http://127.0.0.1/child.swf")});
    keep[7] = object(request);
    call(l, "load", {request});
    // The domain handed over is a new child of the current domain (its parent is the current domain's
    // environment).
    coreplayer::ApplicationDomainObject* domain = infoOf(l)->applicationDomain.get();
    ASSERT_TRUE(domain);
    EXPECT_FALSE(domain->sameDomain(domainOf(current)));
    Atom parent = get(domain->toAtom(), "parentDomain");
    ASSERT_TRUE(korvex::isObject(parent) && !korvex::isNull(parent));
    EXPECT_EQ(domainOf(parent)->domainEnv.get(), domainOf(current)->domainEnv.get());
    EXPECT_EQ(domainOf(parent)->toplevel.get(), domainOf(current)->toplevel.get());

    // A passed context gets a domain; its parameters are replaced by the copy the native receives.
    Atom context = make("vexil.system::LoaderContext");
    keep[6] = object(context);
    Atom parameters = construct(toplevel->objectClass());
    set(parameters, "level", str("3"));
    set(context, "parameters", parameters);
    set(context, "imageDecodingPolicy", str("onLoad"));
    call(l, "load", {request, context});
    EXPECT_TRUE(korvex::isObject(get(context, "applicationDomain")));
    korvex::ScriptObject* handed = infoOf(l)->contextParameters.get();
    ASSERT_TRUE(handed);
    EXPECT_NE(handed->toAtom(), parameters);
    EXPECT_EQ(get(context, "parameters"), handed->toAtom());
    EXPECT_EQ(text(get(handed->toAtom(), "level")), "3");
    EXPECT_EQ(loaderOf(l)->imageDecodingPolicy, 1);

    // load refuses a null decoding policy with a bare ArgumentError; loadBytes hands it on, and the native
    // keeps the policy it had.
    set(context, "imageDecodingPolicy", null());
    EXPECT_EQ(errorOf([&] { call(l, "load", {null(), context}); }), 0);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
    EXPECT_EQ(text(get(thrown, "message")), "");
    EXPECT_EQ(errorOf([&] { call(l, "loadBytes", {bytes(4), context}); }), -1) << text(thrown);
    EXPECT_EQ(loaderOf(l)->imageDecodingPolicy, 1);
  });
}

TEST_F(LoadingTest, RefusedMembersUnloadsAndTheUncaughtErrorDispatchers) {
  asMovie([&] {
    Atom l = loader();
    for (const char* name : {"addChild", "removeChild"})
      EXPECT_EQ(errorOf([&] { call(l, name, {null()}); }), 2069) << name;
    for (const char* name : {"addChildAt", "setChildIndex"})
      EXPECT_EQ(errorOf([&] { call(l, name, {null(), integer(0)}); }), 2069) << name;
    EXPECT_EQ(errorOf([&] { call(l, "removeChildAt", {integer(0)}); }), 2069);

    // Both unloads let the running load's movie go.
    for (const char* name : {"unloadAndStop", "unload"}) {
      call(l, "loadBytes", {bytes(4)});
      EXPECT_EQ(errorOf([&] { call(l, name); }), -1) << name << ": " << text(thrown);
      EXPECT_EQ(loaderOf(l)->movie(), nullptr) << name;
    }

    Atom events = korvex::kNullObjectAtom;
    EXPECT_EQ(errorOf([&] { events = get(l, "uncaughtErrorEvents"); }), -1) << text(thrown);
    EXPECT_TRUE(korvex::isObject(events));
    EXPECT_EQ(get(l, "uncaughtErrorEvents"), events);

    // A LoaderInfo of no movie answers the parameters it holds, a new copy on each read.
    korvex::ClassClosure* infoClass = classNamed("vexil.display::LoaderInfo");
    EXPECT_EQ(errorOf([&] { construct(infoClass); }), 2012);
    auto* made = korvex::ScriptObject::createOf<coreplayer::LoaderInfoObject>(infoClass->ivtable(),
                                                                              infoClass->prototypePtr());
    Atom info = made->toAtom();
    keep[5] = object(info);
    Atom args = construct(toplevel->objectClass());
    set(args, "a", integer(1));
    made->parameters = object(args);
    Atom p1 = get(info, "parameters");
    Atom p2 = get(info, "parameters");
    EXPECT_NE(p1, p2);
    EXPECT_NE(p1, args);
    EXPECT_EQ(number(get(p1, "a")), 1);
    EXPECT_EQ(number(get(p2, "a")), 1);
    EXPECT_EQ(errorOf([&] { call(info, "dispatchEvent", {null()}); }), 2118);
    Atom infoEvents = get(info, "uncaughtErrorEvents");
    EXPECT_EQ(get(info, "uncaughtErrorEvents"), infoEvents);
  });
}

// A synchronous promise is read whole, in chunks, and its load completed; it gets no listeners.
TEST_F(LoadingTest, ASynchronousPromiseIsFedInChunksThenCompleted) {
  asMovie([&] {
    for (int64_t size : {450000, 200000, 1}) {
      Atom l = loader();
      Atom p = promise(false, size);
      call(l, "loadFilePromise", {p});
      EXPECT_EQ(unread(p), 0u) << size;
      EXPECT_FALSE(loaderOf(l)->promiseLoading) << size << ": the load was completed";
      EXPECT_EQ(text(get(p, "log")), "") << "a synchronous promise gets no listeners";
    }
  });
}

TEST_F(LoadingTest, AScriptTimeoutEndsTheChunkedReadOfASynchronousPromise) {
  asMovie([&] {
    Atom l = loader();
    Atom p = promise(false, 450000);
    // The timeout is pending when the read starts: the poll before the first chunk raises it.
    core->raiseInterrupt(korvex::kScriptTimeout);
    int32_t error = errorOf([&] { call(l, "loadFilePromise", {p}); });
    core->clearInterrupt();
    EXPECT_EQ(error, 1502);
    EXPECT_EQ(unread(p), 450000u) << "no chunk was read";
    EXPECT_TRUE(loaderOf(l)->promiseLoading) << "the load started and was not completed";
  });
}

TEST_F(LoadingTest, APromiseWithoutAStreamEndsInAnIOError) {
  asMovie([&] {
    Atom l = loader();
    listen(infoOf(l)->toAtom(), str("ioError"));
    call(l, "loadFilePromise", {promise(false, -1)});
    Atom last = get(movieClass("probe.Recorder")->toAtom(), "last");
    EXPECT_EQ(text(get(last, "type")), "ioError");
    EXPECT_EQ(number(get(last, "errorID")), 2032);
    EXPECT_FALSE(loaderOf(l)->promiseLoading);
    // No promise load runs: close goes to the native, which has nothing to stop.
    EXPECT_EQ(errorOf([&] { call(l, "close"); }), 2029);
  });
}

TEST_F(LoadingTest, ANullPromiseIsRefusedAfterTheContextWasCompleted) {
  asMovie([&] {
    Atom l = loader();
    Atom context = make("vexil.system::LoaderContext");
    keep[5] = object(context);
    EXPECT_EQ(errorOf([&] { call(l, "loadFilePromise", {null(), context}); }), 2007);
    EXPECT_TRUE(korvex::isObject(get(context, "applicationDomain")));
    EXPECT_EQ(loaderOf(l)->movie(), nullptr) << "no load started";
  });
}

TEST_F(LoadingTest, AnAsynchronousPromiseIsReadOnEachEventAndForgottenWhenItEnds) {
  asMovie([&] {
    Atom l = loader();
    Atom p = promise(true, 10);
    call(l, "loadFilePromise", {p});
    EXPECT_EQ(text(get(p, "log")), "+complete;+progress;+socketData;+close;+ioError;");
    EXPECT_TRUE(loaderOf(l)->promiseLoading);
    EXPECT_EQ(unread(p), 10u) << "nothing is read before the first event";
    korvex::ClassClosure* eventClass = classNamed("vexil.events::Event");
    korvex::ClassClosure* progressClass = classNamed("vexil.events::ProgressEvent");
    call(p, "dispatchEvent", {construct(progressClass, {str("progress")})});
    EXPECT_EQ(unread(p), 0u);
    Atom stream = get(p, "stream");
    set(stream, "length", integer(25));  // more arrives
    call(p, "dispatchEvent", {construct(progressClass, {str("socketData")})});
    EXPECT_EQ(unread(p), 0u);
    EXPECT_TRUE(loaderOf(l)->promiseLoading);
    call(p, "dispatchEvent", {construct(eventClass, {str("complete")})});
    EXPECT_FALSE(loaderOf(l)->promiseLoading);
    EXPECT_EQ(
        text(get(p, "log")),
        "+complete;+progress;+socketData;+close;+ioError;-complete;-progress;-socketData;-close;-ioError;");

    // The ended promise is forgotten: close during a URL load stops that load, and unload closes nothing.
    Atom request = construct(urlClass("URLRequest"), {str("http://127.0.0.1/child.swf")});
    keep[6] = object(request);
    call(l, "load", {request});
    EXPECT_TRUE(loaderOf(l)->streamClient);
    EXPECT_EQ(errorOf([&] { call(l, "close"); }), -1) << text(thrown);
    EXPECT_FALSE(loaderOf(l)->streamClient);
    call(l, "unload");
    EXPECT_EQ(number(get(p, "closes")), 0);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
