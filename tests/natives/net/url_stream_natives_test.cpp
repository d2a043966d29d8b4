// URLStream as a movie's code uses it, against a scripted HTTP server on 127.0.0.1 that each test starts:
// the events of a load in their order, the reads of what arrived, the access checks (the load's own scheme
// check, the start's check and a redirect's check that holds the bytes), failed transfers, a second load,
// close, the byte order and object encoding, a digest, the connectivity probe of the game, and URLLoader
// over its own stream. The player's
// run loop and its message drain carry every event; listeners are the probe movie's own.
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "natives/net/url_request_object.h"
#include "natives/net/url_stream_object.h"
#include "net/security/security_check_request.h"
#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "net/security/security_host.h"
#include "platform/host/digest.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/net/url_connection.h"
#include "platform/host/runloop/run_loop.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "storage/cache/signed_library_asset_cache.h"
#include "tests/natives/net/net_natives_world.h"
#include "tests/support/http_test_server.h"
#include "tests/support/silent_debugger.h"
#include "vm/core/call_stack.h"
#include "vm/core/class_alias.h"
#include "vm/core/sampler.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {
namespace {

using coreplayer::SecurityCheckRequest;
using coreplayer::URLStreamObject;
using tarro::testing::HttpTestServer;
using Route = HttpTestServer::Route;

constexpr const char* kStreamApp = "app:/main.swf";

// Holds the checks that the test answers itself; without holding, the player's own rules decide.
class CheckHost : public coreplayer::SecurityHost {
 public:
  void submitSecurityCheck(SecurityCheckRequest* request) override {
    if (hold) {
      held.push_back(request);
      return;
    }
    coreplayer::SecurityHost::submitSecurityCheck(request);
  }
  bool hold = false;
  std::vector<SecurityCheckRequest*> held;
};

// What a listener saw of an event: its type and the details that type carries.
struct Seen {
  std::string type;
  int32_t status = -1;
  int32_t errorId = -1;
  double loaded = -1;
  double total = -1;
  bool insideIoFrame = false;  // the sampler's "[io]" frame was on the call stack
};

class URLStreamNativesTest : public NetNativesWorld {
 protected:
  void SetUp() override {
    host::net::setLoopbackOnly(true);
    NetNativesWorld::SetUp();
    run([&] { table->setHost(&checks); });
  }
  void TearDown() override {
    run([&] {
      // keep[20] is the running context, not a script object.
      for (size_t i = 21; i < kKeepSlots; i++) {
        if (auto* s = dynamic_cast<URLStreamObject*>(static_cast<korvex::ScriptObject*>(keep[i])))
          s->closeStream();
      }
    });
    for (SecurityCheckRequest* r : checks.held) delete r;
    checks.held.clear();
    turn(10);
    coreplayer::asyncRegistry().purge(nullptr);
    run([&] { table->setHost(nullptr); });
    NetNativesWorld::TearDown();
    host::net::setLoopbackOnly(false);
  }

  // A new URLStream (kept in keep[slot]) with a listener of each type that records what it saw in `seen`.
  Atom stream(size_t slot = 22) { return listened("vexil.net.URLStream", slot); }
  // The same for a URLLoader, which loads through a URLStream of its own.
  Atom loader(size_t slot = 22) { return listened("vexil.net.URLLoader", slot); }
  Atom listened(const char* className, size_t slot) {
    Atom s = construct(classNamed(className));
    keep[slot] = object(s);
    const char* types[] = {"open", "progress", "httpStatus", "complete", "ioError", "securityError"};
    for (size_t i = 0; i < 6; i++) {
      const std::string name = std::to_string(slot) + ":" + types[i];
      Atom listener = newListener(name.c_str());
      keep[24 + (slot - 22) * 6 + i] = object(listener);
      add(s, types[i], handlerOf(listener));
      actions[name] = [this, slot](coreplayer::EventObject* e) { record(slot, e); };
    }
    return s;
  }
  void record(size_t slot, coreplayer::EventObject* e) {
    Seen s;
    Atom a = e->toAtom();
    s.type = text(get(a, "type"));
    if (s.type == "httpStatus") s.status = korvex::AvmCore::toInt32(get(a, "status"));
    if (s.type == "ioError" || s.type == "securityError")
      s.errorId = korvex::AvmCore::toInt32(get(a, "errorID"));
    if (s.type == "progress") {
      s.loaded = number(get(a, "bytesLoaded"));
      s.total = number(get(a, "bytesTotal"));
    }
    for (korvex::CallStackNode* n = core->callStack; n; n = n->next()) {
      if (n->pseudoName() && text(n->pseudoName()->toAtom()) == "[io]") s.insideIoFrame = true;
    }
    seen[slot].push_back(s);
  }
  std::vector<std::string> types(size_t slot = 22) {
    std::vector<std::string> out;
    for (const Seen& s : seen[slot])
      if (s.type != "progress" || out.empty() || out.back() != "progress") out.push_back(s.type);
    return out;
  }
  int count(const std::string& type, size_t slot = 22) {
    int n = 0;
    for (const Seen& s : seen[slot]) n += s.type == type;
    return n;
  }
  const Seen* find(const std::string& type, size_t slot = 22) {
    for (const Seen& s : seen[slot])
      if (s.type == type) return &s;
    return nullptr;
  }
  bool ended(size_t slot = 22) {
    return find("complete", slot) || find("ioError", slot) || find("securityError", slot);
  }
  // The player's network turns: its run loop and its message drain.
  void turn(int ms) {
    host::RunLoop::current().runFor(int64_t{ms} * 1'000'000);
    player->processAsyncMessages(1000);
  }
  void pumpUntil(const std::function<bool()>& done, int maxMs = 20000) {
    for (int waited = 0; waited < maxMs && !done(); waited += 10) turn(10);
  }
  static URLStreamObject* native(Atom s) { return static_cast<URLStreamObject*>(object(s)); }
  uint32_t available(Atom s) { return uint32_t(number(get(s, "bytesAvailable"))); }
  std::string readAll(Atom s) {
    std::string out;
    run([&] { out = text(call(s, "readUTFBytes", {num(available(s))})); });
    return out;
  }

  CheckHost checks;
  HttpTestServer server;
  std::map<size_t, std::vector<Seen>> seen;
};

TEST_F(URLStreamNativesTest, ALoadReportsOpenProgressPerBlockHttpStatusThenComplete) {
  server.route("/data", Route().chunk("abc").chunk("defg").delayMs(30));
  ASSERT_TRUE(server.start());
  Atom s = 0, r = 0;
  as(server.url("/movie.swf"), [&] {
    s = stream();
    r = request(server.url("/data"));
    EXPECT_EQ(errorOf([&] { call(s, "load", {r}); }), -1) << text(thrown);
    EXPECT_EQ(available(s), 0u);  // nothing before the frame loop started the load
    EXPECT_EQ(get(s, "connected"), korvex::kTrueAtom);
  });
  EXPECT_TRUE(seen[22].empty());
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types(), (std::vector<std::string>{"open", "progress", "httpStatus", "complete"}));
  EXPECT_GE(count("progress"), 2);  // one per block the server wrote
  EXPECT_EQ(find("httpStatus")->status, 200);
  EXPECT_EQ(seen[22][seen[22].size() - 3].loaded, 7);
  EXPECT_EQ(seen[22][seen[22].size() - 3].total, 7);
  EXPECT_EQ(readAll(s), "abcdefg");
  as(kStreamApp, [&] {
    EXPECT_EQ(static_cast<coreplayer::URLRequestObject*>(object(r))->responseURL, server.url("/data"));
    EXPECT_EQ(errorOf([&] { call(s, "close"); }), -1);
    EXPECT_EQ(errorOf([&] { get(s, "bytesAvailable"); }), 2029);
    EXPECT_EQ(errorOf([&] { call(s, "close"); }), 2029);
    EXPECT_EQ(errorOf([&] { call(s, "readByte"); }), 2029);
    EXPECT_EQ(get(s, "connected"), korvex::kFalseAtom);
  });
}

// A listener of "httpResponseStatus" hears each response at once, with its headers.
TEST_F(URLStreamNativesTest, AResponseStatusListenerHearsTheResponseBeforeItsBody) {
  server.route("/data", Route().header("X-Probe", "yes").chunk("body"));
  ASSERT_TRUE(server.start());
  Atom headers = 0;
  as(server.url("/movie.swf"), [&] {
    Atom s = stream();
    Atom listener = newListener("response");
    keep[30] = object(listener);
    add(s, "httpResponseStatus", handlerOf(listener));
    actions["response"] = [&](coreplayer::EventObject* e) {
      seen[22].push_back({"httpResponseStatus", korvex::AvmCore::toInt32(get(e->toAtom(), "status"))});
      headers = get(e->toAtom(), "responseHeaders");
      keep[31] = object(headers);
    };
    call(s, "load", {request(server.url("/data"))});
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types(),
            (std::vector<std::string>{"open", "httpResponseStatus", "progress", "httpStatus", "complete"}));
  EXPECT_EQ(find("httpResponseStatus")->status, 200);
  run([&] {
    bool found = false;
    const uint32_t n = uint32_t(number(get(headers, "length")));
    for (uint32_t i = 0; i < n; i++) {
      Atom h = object(headers)->getUintProperty(i);
      found = found || (text(get(h, "name")) == "X-Probe" && text(get(h, "value")) == "yes");
    }
    EXPECT_TRUE(found);
  });
}

TEST_F(URLStreamNativesTest, TypedReadsFollowTheByteOrderAndStopAtTheEnd) {
  server.route("/bytes", Route().chunk(std::string("\xff\xfe\x01\x02\x03\x04\x05", 7)));
  ASSERT_TRUE(server.start());
  Atom s = 0;
  as(server.url("/movie.swf"), [&] {
    s = stream();
    call(s, "load", {request(server.url("/bytes"))});
  });
  pumpUntil([&] { return ended(); });
  ASSERT_EQ(types().back(), "complete");
  as(kStreamApp, [&] {
    EXPECT_EQ(korvex::AvmCore::toInt32(call(s, "readShort")), -2);
    set(s, "endian", str("littleEndian"));
    EXPECT_EQ(text(get(s, "endian")), "littleEndian");
    EXPECT_EQ(korvex::AvmCore::toInt32(call(s, "readUnsignedShort")), 0x0201);
    EXPECT_EQ(errorOf([&] { call(s, "readInt"); }), 2030);  // 3 bytes queued
    EXPECT_EQ(available(s), 3u);
    EXPECT_EQ(errorOf([&] { set(s, "endian", str("bigendian")); }), 2008);
    EXPECT_EQ(errorOf([&] { set(s, "endian", korvex::kNullObjectAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { set(s, "objectEncoding", num(1)); }), 2008);
    set(s, "objectEncoding", num(0));
    EXPECT_EQ(number(get(s, "objectEncoding")), 0);
    EXPECT_EQ(number(get(s, "position")), 0);
    EXPECT_EQ(number(get(s, "length")), 0);
    EXPECT_EQ(get(s, "diskCacheEnabled"), korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] { call(s, "readBytes", {korvex::kNullObjectAtom}); }), 2007);
    EXPECT_EQ(errorOf([&] { call(s, "readMultiByte", {num(1), korvex::kNullObjectAtom}); }), 2007);
  });
}

// A readExternal that closes the stream while readObject reads from it is refused with 2029; once the
// read returned, close goes through.
TEST_F(URLStreamNativesTest, ACloseDuringReadObjectIsRefused) {
  // An object of externalizable inline traits named "x", with an empty body of its own.
  server.route("/object", Route().chunk(std::string("\x0a\x07\x03x", 4)));
  ASSERT_TRUE(server.start());
  Atom s = 0;
  as(server.url("/movie.swf"), [&] {
    s = stream();
    call(s, "load", {request(server.url("/object"))});
  });
  pumpUntil([&] { return ended(); });
  ASSERT_EQ(types().back(), "complete");
  int32_t closeDuringRead = 0;
  actions["readExternal"] = [&](coreplayer::EventObject*) {
    closeDuringRead = errorOf([&] { call(s, "close"); });
  };
  as(server.url("/movie.swf"), [&] {
    toplevel->classAliases()->registerClassAlias(toplevel, core->internStringLatin1("x"),
                                                 classNamed("nativestest.Externalized"),
                                                 coreplayer::currentCodeContext(core));
    Atom read = korvex::kUndefinedAtom;
    EXPECT_EQ(errorOf([&] { read = call(s, "readObject"); }), -1) << text(thrown);
    EXPECT_EQ(closeDuringRead, 2029);
    EXPECT_TRUE(classNamed("nativestest.Externalized")->isType(read));
    EXPECT_EQ(get(s, "connected"), korvex::kTrueAtom) << "the refused close left the stream open";
    EXPECT_EQ(errorOf([&] { call(s, "close"); }), -1) << text(thrown);
  });
  actions.erase("readExternal");
}

TEST_F(URLStreamNativesTest, ARefusedSchemeCheckThrowsAndLeavesTheStreamIdle) {
  as("http://a.example/a.swf", [&] {
    Atom s = stream();
    EXPECT_EQ(errorOf([&] { call(s, "load", {request("file:///etc/hostname")}); }), 2148);
    EXPECT_EQ(errorOf([&] { get(s, "bytesAvailable"); }), 2029);
    EXPECT_EQ(errorOf([&] { call(s, "load", {korvex::kNullObjectAtom}); }), 2007);
  });
  turn(20);
  EXPECT_TRUE(seen[22].empty());
}

// A load that networking settings refuse raises SecurityError 2146, whose text names the operation.
TEST_F(URLStreamNativesTest, ARefusedLoadNamesItsOperationInTheViolationText) {
  tarro::support::SilentDebugger debugger(core);  // the message texts are written out with one attached
  core->setDebugger(&debugger);
  player->networkingMode = 2;  // "none"
  as("http://a.example/a.swf", [&] {
    Atom s = stream();
    EXPECT_EQ(errorOf([&] { call(s, "load", {request("http://b.example/data")}); }), 2146);
    const std::string message = text(get(thrown, "message"));
    EXPECT_NE(message.find("Security sandbox violation: http://a.example/a.swf cannot call URLStream.load "
                           "because the HTML/container parameter allowNetworking has the value none."),
              std::string::npos)
        << message;
    EXPECT_EQ(get(s, "connected"), korvex::kFalseAtom);
  });
  player->networkingMode = 0;
  core->setDebugger(nullptr);
}

// An error while the load is set up (here the header text's length) propagates and leaves nothing behind.
TEST_F(URLStreamNativesTest, AnErrorOfTheSetupLeavesTheStreamIdle) {
  ASSERT_TRUE(server.start());
  as(server.url("/movie.swf"), [&] {
    Atom s = stream();
    Atom r = request(server.url("/p"));
    Atom header = construct(classNamed("vexil.net.URLRequestHeader"),
                            {str("X-Long"), str(std::string(8190, 'v').c_str())});
    keep[23] = object(header);
    korvex::ArrayObject* list = korvex::ArrayClass::of(toplevel)->newArray();
    list->setUintProperty(0, header);
    set(r, "requestHeaders", list->toAtom());
    EXPECT_EQ(errorOf([&] { call(s, "load", {r}); }), 2145);
    EXPECT_EQ(get(s, "connected"), korvex::kFalseAtom);
    EXPECT_EQ(errorOf([&] { call(s, "close"); }), 2029);
  });
  turn(50);
  EXPECT_TRUE(seen[22].empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(URLStreamNativesTest, ARequesterOfAnotherDomainGetsHttpStatusThenSecurityError) {
  server.route("/data", Route().chunk("secret"));
  ASSERT_TRUE(server.start());
  as("http://a.example/a.swf", [&] {
    Atom s = stream();
    EXPECT_EQ(errorOf([&] { call(s, "load", {request(server.url("/data"))}); }), -1) << text(thrown);
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types(), (std::vector<std::string>{"httpStatus", "securityError"}));
  EXPECT_EQ(find("securityError")->errorId, 2048);
  EXPECT_TRUE(server.requests().empty()) << "a refused load sends nothing";
}

TEST_F(URLStreamNativesTest, FailedTransfersGiveHttpStatusThenIoError) {
  server.route("/missing", Route().status(404).chunk("not here"));
  server.route("/cut", Route().length("100").chunk("short").closeAfter(5));
  ASSERT_TRUE(server.start());
  for (const char* path : {"/missing", "/cut"}) {
    seen.clear();
    as(server.url("/movie.swf"), [&] {
      Atom s = stream();
      call(s, "load", {request(server.url(path))});
    });
    pumpUntil([&] { return ended(); });
    EXPECT_EQ(types().back(), "ioError") << path;
    EXPECT_EQ(types()[types().size() - 2], "httpStatus") << path;
    EXPECT_EQ(find("ioError")->errorId, 2032) << path;
    EXPECT_FALSE(find("complete")) << path;
  }
  EXPECT_EQ(find("httpStatus")->status, 200);  // the cut body's response
}

// With a sampler attached, every event of the loader's hooks (open, the data's progress, the httpStatus
// before the end, complete or ioError) is dispatched inside the "[io]" pseudo-frame.
TEST_F(URLStreamNativesTest, TheLoadersEventsAreSampledInsideTheIoFrame) {
  server.route("/data", Route().chunk("abc").chunk("defg").delayMs(30));
  server.route("/missing", Route().status(404).chunk("not here"));
  ASSERT_TRUE(server.start());
  std::unique_ptr<korvex::Sampler> sampler;
  run([&] { sampler = std::make_unique<korvex::Sampler>(core); });
  for (const char* path : {"/data", "/missing"}) {
    seen.clear();
    as(server.url("/movie.swf"), [&] { call(stream(), "load", {request(server.url(path))}); });
    pumpUntil([&] { return ended(); });
    ASSERT_TRUE(ended()) << path;
    for (const Seen& s : seen[22]) EXPECT_TRUE(s.insideIoFrame) << path << " " << s.type;
  }
  run([&] { sampler.reset(); });
  seen.clear();
  as(server.url("/movie.swf"), [&] { call(stream(), "load", {request(server.url("/data"))}); });
  pumpUntil([&] { return ended(); });
  for (const Seen& s : seen[22]) EXPECT_FALSE(s.insideIoFrame) << "no sampler, no frame: " << s.type;
}

// URLLoader over the stream: the body in each data format once "complete" came, the body of a failed
// transfer kept, and close.
TEST_F(URLStreamNativesTest, ALoaderKeepsTheBodyInItsDataFormat) {
  server.route("/vars", Route().chunk("a=1&b=two").delayMs(20));
  server.route("/missing", Route().status(404).chunk("error page"));
  ASSERT_TRUE(server.start());
  struct Case {
    const char* path;
    const char* format;
    const char* ends;
    const char* kind;  // what data holds: "text", "variables" or "bytes"
  } cases[] = {{"/vars", "text", "complete", "text"},
               {"/vars", "variables", "complete", "variables"},
               {"/vars", "binary", "complete", "bytes"},
               {"/missing", "text", "ioError", "text"}};
  for (const Case& c : cases) {
    seen.clear();
    Atom l = 0;
    as(server.url("/movie.swf"), [&] {
      l = loader();
      set(l, "dataFormat", str(c.format));
      EXPECT_EQ(errorOf([&] { call(l, "load", {request(server.url(c.path))}); }), -1) << text(thrown);
    });
    pumpUntil([&] { return ended(); });
    ASSERT_FALSE(types().empty()) << c.path << " " << c.format;
    EXPECT_EQ(types().front(), "open") << c.format;
    EXPECT_EQ(types().back(), c.ends) << c.format;
    as(kStreamApp, [&] {
      Atom data = get(l, "data");
      const bool variables = classNamed("vexil.net.URLVariables")->isType(data);
      const std::string kind = korvex::isString(data) ? "text" : variables ? "variables" : "bytes";
      EXPECT_EQ(kind, c.kind) << c.path << " " << c.format;
      if (kind == "text") EXPECT_EQ(text(data), std::string(c.path) == "/vars" ? "a=1&b=two" : "error page");
      if (kind == "variables") EXPECT_EQ(text(get(data, "b")), "two");
      if (kind == "bytes") EXPECT_EQ(number(get(data, "length")), 9);
      EXPECT_EQ(number(get(l, "bytesLoaded")), std::string(c.path) == "/vars" ? 9 : 10);
    });
  }
}

TEST_F(URLStreamNativesTest, ALoaderClosedWhileLoadingHearsNothingMore) {
  server.route("/slow", Route().chunk("late").delayMs(100));
  ASSERT_TRUE(server.start());
  Atom l = 0;
  as(server.url("/movie.swf"), [&] {
    l = loader();
    call(l, "load", {request(server.url("/slow"))});
  });
  turn(20);
  as(kStreamApp, [&] { EXPECT_EQ(errorOf([&] { call(l, "close"); }), -1) << text(thrown); });
  turn(300);
  EXPECT_FALSE(find("complete"));
  as(kStreamApp, [&] {
    EXPECT_EQ(get(l, "data"), korvex::kUndefinedAtom);
    EXPECT_EQ(errorOf([&] { call(l, "close"); }), 2029) << "its stream is closed";
  });
}

TEST_F(URLStreamNativesTest, ASecondLoadSilencesTheFirst) {
  server.route("/first", Route().chunk("one").delayMs(50));
  server.route("/second", Route().chunk("two"));
  ASSERT_TRUE(server.start());
  Atom s = 0;
  as(server.url("/movie.swf"), [&] {
    s = stream();
    call(s, "load", {request(server.url("/first"))});
    call(s, "load", {request(server.url("/second"), 23)});
  });
  pumpUntil([&] { return ended(); });
  turn(150);
  EXPECT_EQ(types(), (std::vector<std::string>{"open", "progress", "httpStatus", "complete"}));
  EXPECT_EQ(count("complete"), 1);
  EXPECT_EQ(readAll(s), "two");
}

TEST_F(URLStreamNativesTest, ARedirectToAnotherDomainHoldsTheBytesUntilItsCheckPassed) {
  server.route("/start", Route().status(302).header("Location", "http://localhost:{port}/b"));
  server.route("/b", Route().chunk("held"));
  ASSERT_TRUE(server.start());
  const std::string startUrl = server.url("/start");
  Atom s = 0;
  checks.hold = true;
  as(server.url("/movie.swf"), [&] {
    s = stream();
    call(s, "load", {request(startUrl)});
  });
  pumpUntil([&] { return !checks.held.empty(); });
  ASSERT_EQ(checks.held.size(), 1u);
  run([&] { checks.held[0]->complete(true); });  // the start's check
  checks.held.clear();
  pumpUntil([&] { return !checks.held.empty(); });
  ASSERT_EQ(checks.held.size(), 1u) << "the redirect's check";
  pumpUntil([&] { return server.requests().size() >= 2; });
  turn(200);  // the redirected body arrives meanwhile
  EXPECT_EQ(types(), (std::vector<std::string>{"open"}));
  as(kStreamApp, [&] {
    EXPECT_EQ(available(s), 0u);
    EXPECT_EQ(errorOf([&] { call(s, "readByte"); }), 2030);
  });
  run([&] { checks.held[0]->complete(true); });
  checks.held.clear();
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types(), (std::vector<std::string>{"open", "progress", "httpStatus", "complete"}));
  EXPECT_EQ(count("progress"), 1);
  EXPECT_EQ(readAll(s), "held");
}

TEST_F(URLStreamNativesTest, ARequestWithADigestCompletesWithNothingToRead) {
  server.route("/lib.swz", Route().chunk("library bytes"));
  ASSERT_TRUE(server.start());
  Atom s = 0;
  as(kStreamApp, [&] {
    s = stream();
    Atom r = request(server.url("/lib.swz"));
    set(r, "digest", str(std::string(64, 'a').c_str()));
    call(s, "load", {r});
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types().back(), "complete");
  as(kStreamApp, [&] { EXPECT_EQ(available(s), 0u); });
}

// A library the signed library cache holds under the whole digest is served from there: no transfer, no
// check, and nothing to read.
TEST_F(URLStreamNativesTest, ACachedLibraryServesItsDigestWithoutATransfer) {
  char pattern[] = "/tmp/url_stream_cache_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  host::CTFileManager files(dir + "/Documents");
  auto cache = std::make_unique<coreplayer::SignedLibraryAssetCache>(
      "AssetCache", &files, [] { return coreplayer::SignedLibraryCacheSettings{}; });
  const std::string content = "signed library";
  const auto digest = host::sha256(content.data(), content.size());
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : digest) hex += std::string{digits[b >> 4], digits[b & 15]};
  std::ofstream(cache->cache.directory() + "/" + hex.substr(0, 40) + ".swz", std::ios::binary) << content;
  std::unique_ptr<coreplayer::AssetCache> previous = std::move(player->assetCache);
  player->assetCache = std::move(cache);
  server.route("/lib.swz", Route().chunk("from the network"));
  ASSERT_TRUE(server.start());
  Atom s = 0;
  as(kStreamApp, [&] {
    s = stream();
    Atom r = request(server.url("/lib.swz"));
    set(r, "digest", str(hex.c_str()));
    call(s, "load", {r});
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types().back(), "complete");
  EXPECT_TRUE(server.requests().empty());
  as(kStreamApp, [&] { EXPECT_EQ(available(s), 0u); });
  player->assetCache = std::move(previous);
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// What a load sends: the method and body by sandbox, GET data in the URL, an empty header value, the
// credentials stored for the host and port.
TEST_F(URLStreamNativesTest, TheRequestGoesOutAsTheScriptDescribedIt) {
  server.route("/p", Route().chunk("ok"));
  server.route("/login", Route().chunk("welcome").basicAuth("ann", "pw1"));
  ASSERT_TRUE(server.start());
  struct Case {
    const char* name;
    std::string requester;
    std::function<Atom()> make;
  };
  const std::string web = server.url("/movie.swf");
  auto plain = [&](const char* path, const char* method, Atom data) {
    Atom r = request(server.url(path));
    set(r, "method", str(method));
    if (data) set(r, "data", data);
    return r;
  };
  const Case cases[] = {
      {"web POST", web, [&] { return plain("/p", "POST", str("x=1")); }},
      {"web GET", web,
       [&] {
         Atom variables = construct(classNamed("vexil.net.URLVariables"), {str("a=1")});
         keep[23] = object(variables);
         return plain("/p?q=2", "GET", variables);
       }},
      {"app PUT", kStreamApp, [&] { return plain("/p", "PUT", str("put body")); }},
      {"empty header", web,
       [&] {
         Atom r = plain("/p", "GET", 0);
         Atom header = construct(classNamed("vexil.net.URLRequestHeader"), {str("X-Empty"), str("")});
         keep[23] = object(header);
         korvex::ArrayObject* list = korvex::ArrayClass::of(toplevel)->newArray();
         list->setUintProperty(0, header);
         set(r, "requestHeaders", list->toAtom());
         return r;
       }},
      {"credentials", kStreamApp,
       [&] {
         call(classNamed("vexil.net.URLRequestDefaults")->toAtom(), "setLoginCredentialsForHost",
              {str(("127.0.0.1:" + std::to_string(server.port())).c_str()), str("ann"), str("pw1")});
         return plain("/login", "GET", 0);
       }},
  };
  for (const Case& c : cases) {
    seen.clear();
    const size_t before = server.requests().size();
    as(c.requester, [&] {
      Atom s = stream();
      EXPECT_EQ(errorOf([&] { call(s, "load", {c.make()}); }), -1) << c.name << " " << text(thrown);
    });
    pumpUntil([&] { return ended(); });
    EXPECT_EQ(types().back(), "complete") << c.name;
    const auto requests = server.requests();
    const std::string name = c.name;
    // The credentials answer the server's challenge: a second request.
    ASSERT_EQ(requests.size(), before + (name == "credentials" ? 2 : 1)) << c.name;
    const HttpTestServer::Request& got = requests.back();
    if (name == "web POST") {
      EXPECT_EQ(got.method, "POST");
      EXPECT_EQ(got.body, "x=1");
    } else if (name == "web GET") {
      EXPECT_EQ(got.method, "GET");
      EXPECT_EQ(got.target, "/p?q=2&a=1");
    } else if (name == "app PUT") {
      EXPECT_EQ(got.method, "PUT");
      EXPECT_EQ(got.body, "put body");
    } else if (name == "empty header") {
      ASSERT_TRUE(got.header("X-Empty"));
      EXPECT_EQ(*got.header("X-Empty"), "\"\"");
    } else {
      EXPECT_EQ(requests[before].count("Authorization"), 0);
      EXPECT_EQ(got.count("Authorization"), 1);
      EXPECT_EQ(find("httpStatus")->status, 200);
    }
  }
}

TEST_F(URLStreamNativesTest, AMultipartUploadFromWebContentIsRefusedAtTheLoad) {
  ASSERT_TRUE(server.start());
  as(server.url("/movie.swf"), [&] {
    Atom r = request(server.url("/upload"));
    set(r, "method", str("POST"));
    set(r, "contentType", str("multipart/form-data; boundary=xx"));
    set(r, "data",
        str("--xx\r\nContent-Disposition: form-data; name=\"f\"; "
            "filename=\"a.txt\"\r\n\r\nbody\r\n--xx--\r\n"));
    Atom s = stream();
    EXPECT_EQ(errorOf([&] { call(s, "load", {r}); }), 2176);
    EXPECT_EQ(get(s, "connected"), korvex::kFalseAtom);
  });
  turn(20);
  EXPECT_TRUE(server.requests().empty());
}

// "app:/" files come from under the application's root; a path that climbs out of it fails.
TEST_F(URLStreamNativesTest, ApplicationFilesLoadFromUnderTheRootOnly) {
  char pattern[] = "/tmp/url_stream_app_XXXXXX";
  const std::string dir = mkdtemp(pattern);
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/app' && printf inside > '" + dir +
                         "/app/data.txt' && printf outside > '" + dir + "/secret.txt'")
                            .c_str()),
            0);
  player->applicationRootPath = dir + "/app";
  Atom s = 0;
  as(kStreamApp, [&] {
    s = stream();
    call(s, "load", {request("app:/data.txt")});
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types().back(), "complete");
  EXPECT_EQ(readAll(s), "inside");
  seen.clear();
  as(kStreamApp, [&] { call(s, "load", {request("app:/../secret.txt")}); });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(types().back(), "ioError");
  as(kStreamApp, [&] { EXPECT_EQ(available(s), 0u); });
  EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A load that still runs when the player goes is dropped with it: no event, no fault.
TEST_F(URLStreamNativesTest, ALoadStillRunningWhenThePlayerGoesEndsQuietly) {
  server.route("/slow", Route().chunk("a").stallMs(3000));
  ASSERT_TRUE(server.start());
  as(server.url("/movie.swf"), [&] { call(stream(), "load", {request(server.url("/slow"))}); });
  pumpUntil([&] { return find("open") != nullptr; });
  turn(50);
  run([&] { keep[22] = nullptr; });  // only the load holds the stream now
  EXPECT_FALSE(ended());
}

// The game's connectivity probe: application content asks for a URL with an "httpStatus" listener.
TEST_F(URLStreamNativesTest, TheProbeSeesStatus200ThenCompleteAndARefusedConnectionAtOnce) {
  server.route("/probe", Route().chunk("ok"));
  ASSERT_TRUE(server.start());
  const std::string url = server.url("/probe");
  as(kStreamApp, [&] {
    EXPECT_EQ(text(get(classNamed("vexil.system.Security")->toAtom(), "sandboxType")), "application");
    EXPECT_EQ(get(classNamed("vexil.net.URLRequestDefaults")->toAtom(), "followRedirects"),
              korvex::kTrueAtom);
    call(stream(), "load", {request(url)});
  });
  pumpUntil([&] { return ended(); });
  EXPECT_EQ(find("httpStatus")->status, 200);
  EXPECT_EQ(types().back(), "complete");

  server.stop();
  seen.clear();
  as(kStreamApp, [&] { call(stream(), "load", {request(url)}); });
  int turns = 0;
  for (; turns < 300 && !ended(); turns++) turn(10);
  EXPECT_LT(turns, 300) << "no hang on a refused connection";
  EXPECT_EQ(types(), (std::vector<std::string>{"open", "httpStatus", "ioError"}));
  EXPECT_EQ(find("httpStatus")->status, 0);
}

}  // namespace
}  // namespace natives_testing
