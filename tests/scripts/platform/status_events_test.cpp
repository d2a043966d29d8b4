// The network and status events: their defaults, text forms and clones, the lazily copied stack trace of
// the uncaught script exception event, and the HTTP response status delivery through the dispatchers'
// private member (header lines into URLRequestHeader records, the event dispatched, errors discarded).
#include <string>

#include "tests/scripts/platform/platform_world.h"
#include "vm/core/method_env.h"
#include "vm/core/vtable.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::testing {
namespace {

class StatusEventsTest : public MovieWorld {
 protected:
  Atom make(const char* cls, std::initializer_list<Atom> args) { return construct(classNamed(cls), args); }
  bool isExactly(Atom value, const char* cls) {
    return korvex::isObject(value) &&
           object(value)->vtable()->traits() == classNamed(cls)->ivtable()->traits();
  }
  korvex::ArrayObject* array(Atom a) { return object(a)->asArray(); }
  Atom newArray(std::initializer_list<Atom> values) {
    korvex::ArrayObject* a = korvex::ArrayClass::of(toplevel)->newArray();
    for (Atom v : values) a->push(v);
    return a->toAtom();
  }
  Atom newObject() { return construct(toplevel->objectClass()->toAtom()); }

  // ---- the HTTP response status delivery
  Atom recorder() { return movieClass("probe.Recorder")->toAtom(); }
  int32_t delivered() { return korvex::AvmCore::toInt32(get(recorder(), "count")); }
  Atom lastEvent() { return get(recorder(), "last"); }
  // A dispatcher listening for "httpResponseStatus".
  Atom listeningDispatcher() {
    Atom d = construct(classNamed("vexil.events::EventDispatcher"));
    listen(d, str("httpResponseStatus"));
    return d;
  }
  // The private dispatchHttpStatusEvent through its dispatch id, as the URL natives call it (their entry
  // drops its errors; this one lets the test see them).
  void deliver(Atom d, const char* headerText, uint32_t status = 200) {
    Atom argv[5] = {d, core->uintToAtom(status), korvex::kTrueAtom, str("http://127.0.0.1/x"),
                    headerText ? str(headerText) : korvex::kNullStringAtom};
    object(d)
        ->vtable()
        ->method(ids::kDisp_EventDispatcher_private_dispatchHttpStatusEvent)
        ->coerceEnter(4, argv);
  }
  std::vector<std::pair<std::string, std::string>> headersOf(Atom event) {
    std::vector<std::pair<std::string, std::string>> out;
    korvex::ArrayObject* headers = array(get(event, "responseHeaders"));
    for (uint32_t i = 0; i < headers->getLength(); i++) {
      Atom h = headers->getUintProperty(i);
      out.emplace_back(text(get(h, "name")), text(get(h, "value")));
    }
    return out;
  }
};

TEST_F(StatusEventsTest, HttpStatusEventStartsEmptyAndItsCloneSharesTheHeaders) {
  run([&] {
    Atom e = make("vexil.events::HTTPStatusEvent", {str("httpStatus")});
    EXPECT_EQ(get(e, "status"), integer(0));
    EXPECT_EQ(get(e, "redirected"), korvex::kFalseAtom);
    EXPECT_TRUE(korvex::isNull(get(e, "responseURL")));
    Atom headers = get(e, "responseHeaders");
    ASSERT_TRUE(korvex::isObject(headers));
    EXPECT_EQ(array(headers)->getLength(), 0u);
    set(e, "responseURL", str("http://127.0.0.1/a"));
    Atom copy = call(e, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::HTTPStatusEvent"));
    EXPECT_EQ(get(copy, "responseHeaders"), headers);
    EXPECT_EQ(text(get(copy, "responseURL")), "http://127.0.0.1/a");
    EXPECT_EQ(text(call(e, "toString")),
              "[HTTPStatusEvent type=\"httpStatus\" bubbles=false cancelable=false eventPhase=2 status=0 "
              "redirected=false responseURL=\"http://127.0.0.1/a\"]");
  });
}

TEST_F(StatusEventsTest, TextFormsNameTheirClassAndProperties) {
  run([&] {
    struct Case {
      Atom event;
      const char* text;
    } cases[] = {
        {make("vexil.events::NetFilterEvent", {str("f")}),
         "[NetTransformEvent type=\"f\" bubbles=false cancelable=false eventPhase=2 header=null data=null]"},
        {make("vexil.events::DNSResolverEvent", {str("lookup")}),
         "[DNSResolverEvent type=\"lookup\" bubbles=false cancelable=false host=\"\" resourceRecords=null]"},
        {make("vexil.events::DatagramSocketDataEvent", {str("data")}),
         "[DatagramSocketDataEvent type=\"data\" bubbles=false cancelable=false srcAddress=\"\" srcPort=0 "
         "dstAddress=\"\" dstPort=0 data=null]"},
        {make("vexil.events::ServerSocketConnectEvent", {str("connect")}),
         "[ServerSocketConnectEvent type=\"connect\" bubbles=false cancelable=false socket=null]"},
        {make("vexil.events::NetDataEvent", {str("m"), korvex::kFalseAtom, korvex::kFalseAtom, num(2.5)}),
         "[NetDataEvent type=\"m\" bubbles=false cancelable=false eventPhase=2 timestamp=2.5]"},
        {make("vexil.events::StatusEvent",
              {str("status"), korvex::kFalseAtom, korvex::kFalseAtom, str("c"), str("l")}),
         "[StatusEvent type=\"status\" bubbles=false cancelable=false eventPhase=2 code=\"c\" level=\"l\"]"},
        {make("vexil.events::LocationChangeEvent", {str("locationChange")}),
         "[LocationChangeEvent type=\"locationChange\" bubbles=false cancelable=false eventPhase=2 "
         "location=null]"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(call(c.event, "toString")), c.text);
  });
}

TEST_F(StatusEventsTest, CopiesOfTheStatusEventsKeepTheirValuesAndShareTheirObjects) {
  run([&] {
    Atom bytes = construct(movieClass("vexil.utils.ByteArray"));
    call(bytes, "writeByte", {integer(7)});
    call(bytes, "writeByte", {integer(8)});
    set(bytes, "position", integer(1));
    Atom datagram = make("vexil.events::DatagramSocketDataEvent",
                         {str("data"), korvex::kFalseAtom, korvex::kTrueAtom, str("127.0.0.1"), integer(5),
                          str("127.0.0.1"), integer(6), bytes});
    Atom copy = call(datagram, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::DatagramSocketDataEvent"));
    EXPECT_EQ(get(copy, "data"), bytes);
    EXPECT_EQ(get(bytes, "position"), integer(1));
    EXPECT_EQ(get(copy, "srcPort"), integer(5));
    EXPECT_EQ(get(copy, "dstPort"), integer(6));
    EXPECT_EQ(get(copy, "cancelable"), korvex::kTrueAtom);

    Atom info = newArray({str("change")});
    for (const char* cls : {"vexil.events::NetStatusEvent", "vexil.events::SyncEvent"}) {
      Atom e = make(cls, {str("t"), korvex::kTrueAtom, korvex::kFalseAtom, info});
      Atom c = call(e, "clone");
      EXPECT_TRUE(isExactly(c, cls)) << cls;
      EXPECT_EQ(get(c, std::string(cls).find("Sync") != std::string::npos ? "changeList" : "info"), info)
          << cls;
    }
  });
}

TEST_F(StatusEventsTest, TheLookupEventStoresThroughItsSettersSoASubclassOverrideRuns) {
  run([&] {
    korvex::ClassClosure* counting = movieClass("probe.CountingResolverEvent");
    ASSERT_NE(counting, nullptr);
    Atom e = construct(counting, {str("lookup"), str("127.0.0.1")});
    EXPECT_EQ(get(counting->toAtom(), "hostStores"), integer(1));
    // The override stores nothing: the field keeps its initial value.
    EXPECT_EQ(text(get(e, "host")), "");
  });
}

TEST_F(StatusEventsTest, TheUncaughtScriptExceptionEventRefusesNullAndNonArrayTraces) {
  run([&] {
    korvex::ClassClosure* cls = classNamed("vexil.events::HTMLUncaughtScriptExceptionEvent");
    EXPECT_EQ(errorOf([&] { construct(cls, {korvex::kNullObjectAtom}); }), 1009);
    EXPECT_EQ(errorOf([&] { construct(cls, {korvex::kUndefinedAtom}); }), 1010);
    Atom withText = newObject();
    set(withText, "stackTrace", str("at line 1"));
    EXPECT_EQ(errorOf([&] { construct(cls, {withText}); }), 1034);
    // Without the property the trace is null.
    Atom e = construct(cls, {newObject()});
    EXPECT_TRUE(korvex::isNull(get(e, "stackTrace")));
    EXPECT_EQ(text(get(e, "type")), "uncaughtScriptException");
  });
}

TEST_F(StatusEventsTest, TheStackTraceIsCopiedOnTheFirstReadOnly) {
  run([&] {
    korvex::ClassClosure* cls = classNamed("vexil.events::HTMLUncaughtScriptExceptionEvent");
    Atom exception = newObject();
    Atom trace = newArray({str("a"), str("b")});
    set(exception, "stackTrace", trace);
    Atom e = construct(cls, {exception});
    Atom first = get(e, "stackTrace");
    ASSERT_TRUE(korvex::isObject(first));
    EXPECT_NE(first, trace);
    ASSERT_EQ(array(first)->getLength(), 2u);
    EXPECT_EQ(text(array(first)->getUintProperty(1)), "b");
    array(trace)->push(str("c"));
    Atom second = get(e, "stackTrace");
    EXPECT_EQ(second, first);
    EXPECT_EQ(array(second)->getLength(), 2u);

    // A store before the first read abandons the copy, null included.
    Atom pending = construct(cls, {exception});
    set(pending, "stackTrace", korvex::kNullObjectAtom);
    EXPECT_TRUE(korvex::isNull(get(pending, "stackTrace")));

    // The clone derives its trace again from the exception, with the fixed type and flags.
    Atom stored = newArray({str("mine")});
    set(e, "stackTrace", stored);
    Atom copy = call(e, "clone");
    EXPECT_TRUE(isExactly(copy, "vexil.events::HTMLUncaughtScriptExceptionEvent"));
    EXPECT_EQ(text(get(copy, "type")), "uncaughtScriptException");
    EXPECT_EQ(get(copy, "bubbles"), korvex::kFalseAtom);
    EXPECT_EQ(get(copy, "cancelable"), korvex::kTrueAtom);
    Atom copied = get(copy, "stackTrace");
    EXPECT_NE(copied, stored);
    EXPECT_EQ(array(copied)->getLength(), 3u);
  });
}

TEST_F(StatusEventsTest, HeaderLinesBecomeHeadersWithTrimmedValues) {
  run([&] {
    Atom d = listeningDispatcher();
    deliver(d, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-A : b:c \r\n");
    ASSERT_EQ(delivered(), 1);
    Atom e = lastEvent();
    EXPECT_TRUE(isExactly(e, "vexil.events::HTTPStatusEvent"));
    EXPECT_EQ(text(get(e, "type")), "httpResponseStatus");
    EXPECT_EQ(get(e, "status"), integer(200));
    EXPECT_EQ(get(e, "redirected"), korvex::kTrueAtom);
    EXPECT_EQ(text(get(e, "responseURL")), "http://127.0.0.1/x");
    using Headers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(headersOf(e), (Headers{{"Content-Type", "text/html"}, {"X-A ", "b:c"}}));

    // Only spaces and tabs are trimmed; a value of blanks is empty.
    deliver(d, "A:  \t x y \t \r\nB: \r\r\nC:\r\nD:   ");
    ASSERT_EQ(delivered(), 2);
    EXPECT_EQ(headersOf(lastEvent()), (Headers{{"A", "x y"}, {"B", "\r"}, {"C", ""}, {"D", ""}}));

    // No text, no headers: the event still goes out.
    deliver(d, "");
    ASSERT_EQ(delivered(), 3);
    EXPECT_TRUE(headersOf(lastEvent()).empty());
  });
}

TEST_F(StatusEventsTest, ANullHeaderTextIsANullReferenceAndNothingIsDispatched) {
  run([&] {
    Atom d = listeningDispatcher();
    EXPECT_EQ(errorOf([&] { deliver(d, nullptr); }), 1009);
    EXPECT_EQ(delivered(), 0);
  });
}

TEST_F(StatusEventsTest, AnErrorOutOfTheDispatchIsDiscarded) {
  run([&] {
    korvex::ClassClosure* refusing = movieClass("probe.RefusingSender");
    Atom d = construct(refusing);
    EXPECT_EQ(errorOf([&] { deliver(d, "A: b\r\n"); }), -1);
    EXPECT_EQ(get(refusing->toAtom(), "attempts"), integer(1));
  });
}

}  // namespace
}  // namespace scripts_platform::testing
