// URLLoader over its real URLStream, loading as code of a remote movie: the body arrives in the stream's
// data input as the transfer hands it over, and the stream's events are dispatched from the test; what
// the loader makes of them: the progress counts, the body in each data format, the body of an error, the
// events after close, and the response-status events forwarded only once they are listened for.
#include <string>

#include "natives/net/url_stream_object.h"
#include "tests/scripts/platform/url_world.h"
#include "vm/core/method_env.h"

namespace scripts_platform::testing {
namespace {

class UrlLoaderTest : public UrlWorld {
 protected:
  void SetUp() override {
    UrlWorld::SetUp();
    as(kRemoteMovie, [&] {
      recorder = movieClass("probe.Recorder");
      keep[5] = recorder;
    });
  }
  // A new loader with a Recorder listener for each type, whose stream is loading and has received body.
  Atom loading(std::initializer_list<const char*> types, const std::string& body = "") {
    Atom loader = construct(movieClass("probe.MovieLoader"));
    keep[3] = object(loader);
    for (const char* type : types) listen(loader, str(type));
    Atom request = construct(urlClass("URLRequest"), {str("http://127.0.0.1/")});
    keep[6] = object(request);
    call(loader, "load", {request});
    coreplayer::URLStreamObject* s = stream(loader);
    EXPECT_TRUE(s->dataInput) << "the stream is loading";
    if (s->dataInput)
      s->dataInput->append(reinterpret_cast<const uint8_t*>(body.data()), uint32_t(body.size()));
    return loader;
  }
  Atom streamOf(Atom loader) { return object(loader)->getSlotAtom(ids::kSlot_URLLoader_private_stream); }
  coreplayer::URLStreamObject* stream(Atom loader) {
    return static_cast<coreplayer::URLStreamObject*>(object(streamOf(loader)));
  }
  Atom event(const char* type) {
    Atom e = construct(classNamed("vexil.events::Event"), {str(type)});
    keep[7] = object(e);
    return e;
  }
  int32_t sendFromStream(Atom loader, Atom e) {
    return errorOf([&] { call(streamOf(loader), "dispatchEvent", {e}); });
  }
  Atom last() { return get(recorder->toAtom(), "last"); }
  int32_t delivered() { return korvex::AvmCore::toInt32(get(recorder->toAtom(), "count")); }
  korvex::ClassClosure* recorder = nullptr;
};

TEST_F(UrlLoaderTest, ConstructionLoadsThroughTheStream) {
  as(kRemoteMovie, [&] {
    Atom loader = 0;
    ASSERT_EQ(errorOf([&] { loader = construct(movieClass("probe.MovieLoader")); }), -1) << text(thrown);
    keep[3] = object(loader);
    EXPECT_EQ(get(loader, "data"), korvex::kUndefinedAtom);
    EXPECT_EQ(text(get(loader, "dataFormat")), "text");
    EXPECT_EQ(stream(loader)->request.get(), nullptr);
    EXPECT_EQ(get(streamOf(loader), "connected"), korvex::kFalseAtom);
    Atom request = construct(urlClass("URLRequest"), {str("http://127.0.0.1/")});
    keep[6] = object(request);
    // (The library's own class: the movie's subclass would construct it as code of the movie itself.)
    Atom second = 0;
    ASSERT_EQ(errorOf([&] { second = construct(urlClass("URLLoader"), {request}); }), -1) << text(thrown);
    keep[4] = object(second);
    EXPECT_EQ(stream(second)->request.get(), object(request));
    EXPECT_EQ(get(streamOf(second), "connected"), korvex::kTrueAtom);
  });
}

TEST_F(UrlLoaderTest, ProgressCopiesTheCountsModulo2To32) {
  as(kRemoteMovie, [&] {
    Atom loader = loading({"progress"});
    // The event is made without ProgressEvent's constructor (its counts come from the subclass's getters)
    // and initialised by Event's.
    korvex::ClassClosure* fixed = movieClass("probe.FixedProgress");
    set(fixed->toAtom(), "loaded", num(4294967296.0 + 5));
    set(fixed->toAtom(), "total", num(-1));
    Atom e = fixed->createInstanceProc()(fixed)->toAtom();
    Atom init[2] = {e, str("progress")};
    classNamed("vexil.events::Event")->ivtable()->init()->coerceEnter(1, init);
    keep[7] = object(e);
    EXPECT_EQ(sendFromStream(loader, e), -1) << text(thrown);
    EXPECT_EQ(number(get(loader, "bytesLoaded")), 5);
    EXPECT_EQ(number(get(loader, "bytesTotal")), 4294967295.0);
    EXPECT_EQ(delivered(), 1);
    // The loader dispatches the event it was given, so the dispatcher copies it (it was delivered before).
    EXPECT_EQ(number(get(fixed->toAtom(), "clones")), 1);
    EXPECT_EQ(text(get(last(), "type")), "progress");
  });
}

TEST_F(UrlLoaderTest, CompleteStoresTheBodyInTheDataFormat) {
  as(kRemoteMovie, [&] {
    struct Case {
      const char* format;
      const char* body;
      const char* kind;  // "bytes", "variables" or "text"
    };
    const Case cases[] = {{"binary", "a=1", "bytes"},
                          {"variables", "a=1", "variables"},
                          {"text", "a=1", "text"},
                          {"xml", "a=1", "text"},
                          {"variables", "", "text"}};
    for (const Case& c : cases) {
      Atom loader = loading({"complete"}, c.body);
      set(loader, "dataFormat", str(c.format));
      int32_t before = delivered();
      EXPECT_EQ(sendFromStream(loader, event("complete")), -1) << c.format << ": " << text(thrown);
      EXPECT_EQ(delivered(), before + 1) << c.format;
      Atom data = get(loader, "data");
      std::string kind = korvex::isString(data)                   ? "text"
                         : urlClass("URLVariables")->isType(data) ? "variables"
                                                                  : "bytes";
      EXPECT_EQ(kind, c.kind) << c.format;
      if (kind == "variables") EXPECT_EQ(text(get(data, "a")), "1");
      if (kind == "text") EXPECT_EQ(text(data), c.body) << c.format;
      if (kind == "bytes") EXPECT_EQ(number(get(data, "length")), 3);
    }
  });
}

TEST_F(UrlLoaderTest, AnIoErrorKeepsTheBodyThatArrived) {
  as(kRemoteMovie, [&] {
    Atom loader = loading({"ioError"}, "error page");
    EXPECT_EQ(sendFromStream(loader, event("ioError")), -1) << text(thrown);
    EXPECT_EQ(text(get(loader, "data")), "error page");
    EXPECT_EQ(delivered(), 1);
  });
}

TEST_F(UrlLoaderTest, AfterCloseALateCompleteIsDropped) {
  as(kRemoteMovie, [&] {
    Atom loader = loading({"complete"}, "late");
    call(loader, "close");
    EXPECT_EQ(sendFromStream(loader, event("complete")), -1);
    EXPECT_EQ(get(loader, "data"), korvex::kUndefinedAtom);
    EXPECT_EQ(delivered(), 0);
    EXPECT_EQ(errorOf([&] { call(loader, "close"); }), 2029);
  });
}

TEST_F(UrlLoaderTest, StreamEventsAreForwarded) {
  as(kRemoteMovie, [&] {
    Atom loader = loading({"open", "httpStatus", "securityError"});
    for (const char* type : {"open", "httpStatus", "securityError"}) {
      Atom e = event(type);
      sendFromStream(loader, e);
      EXPECT_EQ(text(get(last(), "type")), type);
    }
    EXPECT_EQ(delivered(), 3);
    // "httpResponseStatus" reaches the loader only once the loader has a listener for it.
    Atom early = event("httpResponseStatus");
    sendFromStream(loader, early);
    EXPECT_EQ(delivered(), 3);
    listen(loader, str("httpResponseStatus"));
    Atom late = event("httpResponseStatus");
    sendFromStream(loader, late);
    EXPECT_EQ(delivered(), 4);
    EXPECT_EQ(text(get(last(), "type")), "httpResponseStatus");
  });
}

TEST_F(UrlLoaderTest, AVariablesBodyThatDoesNotDecodeStopsTheEvent) {
  as(kRemoteMovie, [&] {
    Atom loader = loading({"complete"}, "no pairs here");
    set(loader, "dataFormat", str("variables"));
    int32_t error = sendFromStream(loader, event("complete"));
    EXPECT_TRUE(error == -1 || error == 2101) << error;  // the dispatch reports a listener's error itself
    EXPECT_EQ(delivered(), 0) << "the event is not forwarded";
    EXPECT_EQ(get(loader, "data"), korvex::kUndefinedAtom);
  });
}

}  // namespace
}  // namespace scripts_platform::testing
