// The loading contexts, the security and domain classes, and Loader and LoaderInfo over fakes of their
// natives (fakes_loading): the context defaults and their completion, the copy of the parameters, the
// refused members, the uncaught-error dispatchers, the sandbox-bridge proxy, and the file-promise reads
// in chunks with their listeners (a script timeout ends a read that never runs dry).
#include <string>
#include <vector>

#include "natives/display/application_domain_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts/platform/platform_types.h"
#include "scripts/platform/system/sandbox_bridge.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/fakes_loading/loading_fakes.h"
#include "tests/scripts/platform/url_world.h"
#include "vm/exec/aot_method_frame.h"

namespace scripts_platform::testing {
namespace {

using Calls = std::vector<std::string>;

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
  void TearDown() override {
    run([&] { fakes::resetLoadingFakes(); });
    UrlWorld::TearDown();
  }
  fakes::LoadingFakes& fake() { return fakes::loadingFakes(); }
  // The loader natives' calls, without the constructions of the application domains made on the way.
  Calls loaderCalls() {
    Calls out;
    for (const std::string& c : fake().calls)
      if (c.rfind("ApplicationDomain.", 0) != 0) out.push_back(c);
    return out;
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
    EXPECT_EQ(fake().calls, Calls{});
  });
}

TEST_F(LoadingTest, TheSandboxBridgeProxyDuplicatesAroundTheTarget) {
  asMovie([&] {
    korvex::ClassClosure* security = classNamed("vexil.system::Security");
    Atom bridge = construct(toplevel->builtinClass(scripts_core_ids::kClass_Array));
    keep[5] = object(bridge);
    // A null target: the input duplication runs (with an empty array), then TypeError 1009.
    Atom proxy = system::createSandboxBridgeProxy(security, null(), null(), bridge, bridge);
    keep[6] = object(proxy);
    EXPECT_EQ(errorOf([&] { apply(proxy, null()); }), 1009);
    EXPECT_EQ(fake().calls, Calls{"in(0)"});
    fake().calls.clear();

    // A target that throws: its error propagates and the output duplication does not run.
    Atom log = movieClass("probe.TimerLog")->toAtom();
    Atom throwing = system::createSandboxBridgeProxy(security, get(log, "boom"), null(), bridge, bridge);
    keep[7] = object(throwing);
    EXPECT_EQ(errorOf([&] { apply(throwing, null()); }), 77);
    EXPECT_EQ(fake().calls, Calls{"in(0)"});
    fake().calls.clear();

    Atom calling = system::createSandboxBridgeProxy(security, get(log, "called"), null(), bridge, bridge);
    keep[8] = object(calling);
    apply(calling, null(), {str("a"), integer(2)});
    EXPECT_EQ(fake().calls, (Calls{"in(2)", "out"}));
    EXPECT_EQ(text(get(log, "log")), "call(a,2);");
  });
}

TEST_F(LoadingTest, LoadsCompleteTheirContextAndHandTheNativeACopyOfTheParameters) {
  asMovie([&] {
    Atom l = loader();
    Atom current = currentDomain();
    keep[5] = object(current);
    call(l, "load", {null()});
    call(l, "loadBytes", {bytes(4)});
    EXPECT_EQ(fake().calls, (Calls{"_load(onDemand)", "_loadBytes(onDemand)"}));
    // The domain handed over is a new child of the current domain (its parent is the current domain's
    // environment).
    Atom domain = fake().applicationDomain;
    ASSERT_TRUE(korvex::isObject(domain) && !korvex::isNull(domain));
    EXPECT_FALSE(domainOf(domain)->sameDomain(domainOf(current)));
    Atom parent = get(domain, "parentDomain");
    ASSERT_TRUE(korvex::isObject(parent) && !korvex::isNull(parent));
    EXPECT_EQ(domainOf(parent)->domainEnv.get(), domainOf(current)->domainEnv.get());
    EXPECT_EQ(domainOf(parent)->toplevel.get(), domainOf(current)->toplevel.get());

    // A passed context gets a domain; its parameters are replaced by the copy the native receives.
    Atom context = make("vexil.system::LoaderContext");
    keep[6] = object(context);
    Atom parameters = construct(toplevel->objectClass());
    set(parameters, "level", str("3"));
    set(context, "parameters", parameters);
    call(l, "load", {null(), context});
    EXPECT_TRUE(korvex::isObject(get(context, "applicationDomain")));
    EXPECT_NE(fake().parameters, parameters);
    EXPECT_EQ(get(context, "parameters"), fake().parameters);
    EXPECT_EQ(text(get(fake().parameters, "level")), "3");

    // load refuses a null decoding policy with a bare ArgumentError; loadBytes hands it on.
    set(context, "imageDecodingPolicy", null());
    fake().calls.clear();
    EXPECT_EQ(errorOf([&] { call(l, "load", {null(), context}); }), 0);
    EXPECT_TRUE(toplevel->builtinClass(korvex::kArgumentErrorClassIndex)->isType(thrown));
    EXPECT_EQ(text(get(thrown, "message")), "");
    call(l, "loadBytes", {bytes(4), context});
    EXPECT_EQ(fake().calls, Calls{"_loadBytes(null)"});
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

    EXPECT_EQ(errorOf([&] { call(l, "unloadAndStop"); }), -1);
    EXPECT_EQ(errorOf([&] { call(l, "unload"); }), -1);
    EXPECT_EQ(fake().calls, (Calls{"_unload(true,true)", "_unload(false,false)"}));

    Atom events = korvex::kNullObjectAtom;
    EXPECT_EQ(errorOf([&] { events = get(l, "uncaughtErrorEvents"); }), -1) << text(thrown);
    EXPECT_TRUE(korvex::isObject(events));
    EXPECT_EQ(get(l, "uncaughtErrorEvents"), events);

    korvex::ClassClosure* infoClass = classNamed("vexil.display::LoaderInfo");
    EXPECT_EQ(errorOf([&] { construct(infoClass); }), 2012);
    Atom info = korvex::ScriptObject::createOf<coreplayer::LoaderInfoObject>(infoClass->ivtable(),
                                                                             infoClass->prototypePtr())
                    ->toAtom();
    keep[5] = object(info);
    Atom args = construct(toplevel->objectClass());
    set(args, "a", integer(1));
    fake().args = args;
    keep[6] = object(args);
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

TEST_F(LoadingTest, ASynchronousPromiseIsFedInChunksThenCompleted) {
  asMovie([&] {
    struct Case {
      int64_t size;
      Calls fed;
    } cases[] = {
        {450000,
         {"_promiseLoadProgress(200000)", "_promiseLoadProgress(200000)", "_promiseLoadProgress(50000)"}},
        {200000, {"_promiseLoadProgress(200000)"}},
    };
    for (const Case& c : cases) {
      Atom l = loader();
      fake().calls.clear();
      Atom p = promise(false, c.size);
      call(l, "loadFilePromise", {p});
      Calls expected{"_loadFilePromiseStart"};
      expected.insert(expected.end(), c.fed.begin(), c.fed.end());
      expected.push_back("_promiseLoadCompleted");
      EXPECT_EQ(loaderCalls(), expected) << c.size;
      EXPECT_EQ(text(get(p, "log")), "") << "a synchronous promise gets no listeners";
    }
  });
}

TEST_F(LoadingTest, AScriptTimeoutEndsTheChunkedReadOfASynchronousPromise) {
  asMovie([&] {
    Atom l = loader();
    fake().calls.clear();
    Atom p = promise(false, 450000);
    // The timeout is pending when the read starts: the poll before the first chunk raises it.
    core->raiseInterrupt(korvex::kScriptTimeout);
    int32_t error = errorOf([&] { call(l, "loadFilePromise", {p}); });
    core->clearInterrupt();
    EXPECT_EQ(error, 1502);
    EXPECT_EQ(loaderCalls(), Calls{"_loadFilePromiseStart"});
  });
}

TEST_F(LoadingTest, APromiseWithoutAStreamEndsInAnIOError) {
  asMovie([&] {
    Atom l = loader();
    call(l, "loadFilePromise", {promise(false, -1)});
    EXPECT_EQ(loaderCalls(), (Calls{"_loadFilePromiseStart", "_dispatchIOErrorEvent(2032)"}));
    // No promise load runs: close goes to the native (which has nothing to stop).
    fake().calls.clear();
    EXPECT_EQ(errorOf([&] { call(l, "close"); }), 2029);
    EXPECT_EQ(loaderCalls(), Calls{"_close"});
  });
}

TEST_F(LoadingTest, ANullPromiseIsRefusedAfterTheContextWasCompleted) {
  asMovie([&] {
    Atom l = loader();
    Atom context = make("vexil.system::LoaderContext");
    keep[5] = object(context);
    EXPECT_EQ(errorOf([&] { call(l, "loadFilePromise", {null(), context}); }), 2007);
    EXPECT_TRUE(korvex::isObject(get(context, "applicationDomain")));
    EXPECT_EQ(loaderCalls(), Calls{});
  });
}

TEST_F(LoadingTest, AnAsynchronousPromiseIsReadOnEachEventAndForgottenWhenItEnds) {
  asMovie([&] {
    Atom l = loader();
    Atom p = promise(true, 10);
    call(l, "loadFilePromise", {p});
    EXPECT_EQ(text(get(p, "log")), "+complete;+progress;+socketData;+close;+ioError;");
    EXPECT_EQ(loaderCalls(), Calls{"_loadFilePromiseStart"});
    korvex::ClassClosure* eventClass = classNamed("vexil.events::Event");
    korvex::ClassClosure* progressClass = classNamed("vexil.events::ProgressEvent");
    call(p, "dispatchEvent", {construct(progressClass, {str("progress")})});
    Atom stream = get(p, "stream");
    set(stream, "length", integer(25));  // more arrives
    call(p, "dispatchEvent", {construct(progressClass, {str("socketData")})});
    call(p, "dispatchEvent", {construct(eventClass, {str("complete")})});
    EXPECT_EQ(loaderCalls(),
              (Calls{"_loadFilePromiseStart", "_promiseLoadProgress(10)", "_promiseLoadProgress(15)",
                     "_promiseLoadProgress(0)", "_promiseLoadCompleted"}));
    EXPECT_EQ(
        text(get(p, "log")),
        "+complete;+progress;+socketData;+close;+ioError;-complete;-progress;-socketData;-close;-ioError;");

    // The ended promise is forgotten: close during a URL load stops that load, and unload closes nothing.
    call(l, "load", {null()});
    fake().calls.clear();
    EXPECT_EQ(errorOf([&] { call(l, "close"); }), -1);
    EXPECT_EQ(loaderCalls(), Calls{"_close"});
    call(l, "unload");
    EXPECT_EQ(number(get(p, "closes")), 0);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
