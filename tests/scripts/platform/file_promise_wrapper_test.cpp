// The file-promise wrapper over a movie's promise (probe.BytesPromise) and the fakes of its natives
// (fakes_media): the closures handed over at construction, the data source listened to only for an
// asynchronous promise (and refused when it is not a dispatcher), and the events forwarded to the natives.
#include <string>
#include <vector>

#include "scripts_core/scripts_core_ids.h"
#include "tests/scripts/platform/clock_world.h"
#include "tests/scripts/platform/fakes_media/media_fakes.h"

namespace scripts_platform::testing {
namespace {

constexpr const char* kSourceEvents[] = {"open",     "close",      "complete",
                                         "progress", "socketData", "securityError",
                                         "ioError",  "httpStatus", "httpResponseStatus"};

class FilePromiseWrapperTest : public ClockWorld {
 protected:
  void TearDown() override {
    run([&] { fakes::resetMediaFakes(); });
    ClockWorld::TearDown();
  }
  std::vector<std::string>& calls() { return fakes::filePromiseCalls(); }
  Atom promise(bool async, Atom stream) {
    Atom p = construct(movieClass("probe.BytesPromise"));
    keep[3] = object(p);
    set(p, "async", korvex::booleanAtom(async));
    set(p, "stream", stream);
    return p;
  }
  Atom wrap(Atom p) {
    Atom w = construct(classNamed("vexil.desktop::FilePromiseWrapper"), {p});
    keep[4] = object(w);
    return w;
  }
  Atom urlStream() {
    Atom s = construct(classNamed("vexil.net::URLStream"));
    keep[5] = object(s);
    return s;
  }
  // The source event types that have a listener on s.
  int32_t listened(Atom s) {
    int32_t n = 0;
    for (const char* type : kSourceEvents) n += call(s, "hasEventListener", {str(type)}) == korvex::kTrueAtom;
    return n;
  }
};

TEST_F(FilePromiseWrapperTest, OnlyAnAsynchronousPromisesSourceIsListenedTo) {
  asMovie([&] {
    for (bool async : {false, true}) {
      Atom source = urlStream();
      Atom p = promise(async, source);
      Atom w = wrap(p);
      EXPECT_EQ(calls(), std::vector<std::string>{"closures"});
      calls().clear();
      EXPECT_EQ(get(w, "filePromise"), p);
      EXPECT_EQ(text(call(w, "relativePath")), "promised");
      EXPECT_EQ(call(w, "isAsync"), korvex::booleanAtom(async));
      EXPECT_EQ(call(w, "open"), source);
      EXPECT_EQ(listened(source), async ? 9 : 0) << async;
      if (async) {
        Atom progress =
            construct(classNamed("vexil.events::ProgressEvent"),
                      {str("progress"), korvex::kFalseAtom, korvex::kFalseAtom, num(10.9), num(-3)});
        call(source, "dispatchEvent", {progress});
        call(source, "dispatchEvent", {construct(classNamed("vexil.events::Event"), {str("complete")})});
        call(source, "dispatchEvent",
             {construct(
                 classNamed("vexil.events::IOErrorEvent"),
                 {str("ioError"), korvex::kFalseAtom, korvex::kFalseAtom, str("gone"), integer(2032)})});
        EXPECT_EQ(calls(), (std::vector<std::string>{"progress 10/-3", "event complete", "ioError 2032"}));
      }
      call(w, "close");
      EXPECT_EQ(listened(source), 0) << async;
      EXPECT_EQ(number(get(p, "closes")), 1);
      EXPECT_EQ(text(get(p, "log")), "") << "nothing listens to the promise itself";
    }
  });
}

TEST_F(FilePromiseWrapperTest, AnAsynchronousSourceMustBeADispatcherAndAPromiseMustBeThere) {
  asMovie([&] {
    Atom bytes = construct(toplevel->builtinClass(scripts_core_ids::kClass_ByteArray));
    keep[6] = object(bytes);
    Atom w = wrap(promise(true, bytes));
    EXPECT_EQ(errorOf([&] { call(w, "open"); }), 1034);
    EXPECT_EQ(errorOf([&] { call(wrap(promise(false, bytes)), "open"); }), -1) << text(thrown);

    Atom empty = wrap(korvex::kNullObjectAtom);
    for (const char* method : {"relativePath", "isAsync", "open", "close"})
      EXPECT_EQ(errorOf([&] { call(empty, method); }), 1009) << method;
  });
}

}  // namespace
}  // namespace scripts_platform::testing
