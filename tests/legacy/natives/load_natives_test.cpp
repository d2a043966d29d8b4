// Classes 301 (LoadVars and XML loading), 112 (MovieClipLoader) and 15 (permission resolution) as content
// calls them: what each call leaves on the player's URL request queue (taken off it before the next frame
// would run it), the properties it sets, and the callbacks a permission answer makes. The world without the
// security layer has nothing that can allow a permission check, so its checks are refused at once; the world
// with the layer's table allows what its own rules allow (the movie's own domain).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/security/security_context.h"
#include "net/security/security_context_table.h"
#include "player/core/player/legacy_loads.h"
#include "tests/legacy/natives/natives_world.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/weak_ref.h"

namespace tarro::testing {
namespace {

using coreplayer::kUndefinedValue;
using coreplayer::objectAtom;

// What a queued request holds, as text.
struct Queued {
  std::string url;
  std::string target;  // "(none)" without a target name
  uint32_t flags = 0;
  std::string body;
  std::string headers;
  coreplayer::ScriptObject* targetObject = nullptr;
  std::string recordPath;
  int32_t recordLevel = -1;
  coreplayer::ScriptObject* recordLoader = nullptr;
};

// Empties the player's queue into its records.
std::vector<Queued> takeQueue(LegacyPlayer& w) {
  std::vector<Queued> out;
  coreplayer::CorePlayer* p = w.player();
  coreplayer::URLRequest* r = p->urlRequestsHead;
  p->urlRequestsHead = p->urlRequestsTail = nullptr;
  while (r) {
    Queued q;
    q.url = r->url.value_or("(none)");
    q.target = r->target.value_or("(none)");
    q.flags = r->requestFlags;
    if (r->postData) q.body.assign(r->postData->begin(), r->postData->end());
    q.headers = r->headers;
    if (auto* held = dynamic_cast<coreplayer::LegacyLoadTarget*>(r->targetObject.get()))
      q.targetObject = held->object();
    if (auto* record = dynamic_cast<coreplayer::LoadListenerRecord*>(r->loadListener)) {
      q.recordPath = record->targetPath;
      q.recordLevel = record->level;
      q.recordLoader = record->loader();
    }
    out.push_back(q);
    coreplayer::URLRequest* next = r->next;
    r->releaseListener();
    delete r;
    r = next;
  }
  return out;
}

class LoadNativesTest : public NativesWorld {
 protected:
  // A receiver whose string conversion is `text` (a String object).
  static coreplayer::ScriptObject* sender(const std::string& text) {
    return world_().keep(coreplayer::atomObject(construct("String", {str(text)})));
  }
  static LegacyPlayer& world_() { return *current_; }
  void SetUp() override { current_ = &w8(); }
  static std::string shown(ScriptAtom value) {
    const uint32_t kind = coreplayer::atomKind(value);
    return kind == coreplayer::kKindUndefined ? "(undefined)" : text(value);
  }
  static ScriptAtom read(coreplayer::ScriptObject* o, const char* name) {
    ScriptAtom value = kUndefinedValue;
    world_().bridge().getPropertyByName(o, name, &value, 0, nullptr);
    return value;
  }
  static inline LegacyPlayer* current_ = nullptr;
};

TEST_F(LoadNativesTest, SendBuildsTheUrlMethodAndWindow) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    // A GET of a receiver without variables: the URL and a "?" with nothing behind it, even after a query.
    coreplayer::ScriptObject* empty = sender("");
    EXPECT_EQ(
        native(301, 1, objectAtom(empty), {str("http://example.test/a?q=1"), str("_blank"), str("get")}),
        coreplayer::kTrueValue);
    // A POST into no window is loaded as a target; the receiver's text is the body.
    coreplayer::ScriptObject* vars = sender("a=1");
    EXPECT_EQ(native(301, 1, objectAtom(vars), {str("http://example.test/b")}), coreplayer::kTrueValue);
    const std::vector<Queued> q = takeQueue(w);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].url, "http://example.test/a?q=1?");
    EXPECT_EQ(q[0].target, "_blank");
    EXPECT_EQ(q[0].flags, 1u);
    EXPECT_EQ(q[0].body, "");
    EXPECT_EQ(q[0].headers, "");
    EXPECT_EQ(q[1].url, "http://example.test/b");
    EXPECT_EQ(q[1].target, "(none)");
    EXPECT_EQ(q[1].flags, 0x42u);
    EXPECT_EQ(q[1].body, "a=1");
    EXPECT_EQ(q[1].headers, "application/x-www-form-urlencoded\r\n");
    EXPECT_EQ(q[1].targetObject, nullptr);
  });
}

TEST_F(LoadNativesTest, RefusedCallsQueueNothing) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* vars = sender("");
    const struct {
      uint64_t method;
      std::vector<ScriptAtom> args;
    } cases[] = {
        {0, {}},                                             // no URL
        {0, {str("  AsFunction:x")}},                        // a script URL behind blanks, any case
        {1, {str("asfunction:f"), str("_self")}},            // the same for a send
        {2, {str("http://example.test/c")}},                 // no target for sendAndLoad
        {2, {str("http://example.test/c"), str("notObj")}},  // a target that is no object
    };
    for (const auto& c : cases) {
      EXPECT_EQ(native(301, c.method, objectAtom(vars), c.args), coreplayer::kFalseValue) << c.method;
      EXPECT_TRUE(takeQueue(w).empty()) << c.method;
    }
  });
}

TEST_F(LoadNativesTest, LoadsNameTheirTargetAndMarkIt) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    // load on an object: exactly 0xC0, the receiver as target, its progress properties reset and hidden.
    coreplayer::ScriptObject* doc = object();
    EXPECT_EQ(native(301, 0, objectAtom(doc), {str("http://example.test/d.xml")}), coreplayer::kTrueValue);
    // load on a value that is no object: queued without a target object.
    EXPECT_EQ(native(301, 0, num(5), {str("http://example.test/e")}), coreplayer::kTrueValue);
    // sendAndLoad: POST with the data flags, the second argument as target.
    coreplayer::ScriptObject* vars = sender("x=1");
    coreplayer::ScriptObject* answer = object();
    EXPECT_EQ(native(301, 2, objectAtom(vars), {str("http://example.test/f"), objectAtom(answer)}),
              coreplayer::kTrueValue);
    const std::vector<Queued> q = takeQueue(w);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].flags, 0xC0u);
    EXPECT_EQ(q[0].targetObject, doc);
    EXPECT_EQ(q[0].body, "");
    EXPECT_EQ(q[1].flags, 0xC0u);
    EXPECT_EQ(q[1].targetObject, nullptr);
    EXPECT_EQ(q[2].flags, 0xC2u);
    EXPECT_EQ(q[2].targetObject, answer);
    EXPECT_EQ(q[2].body, "x=1");
    for (coreplayer::ScriptObject* target : {doc, answer}) {
      EXPECT_EQ(shown(read(target, "loaded")), "false");
      EXPECT_EQ(shown(read(target, "_bytesLoaded")), "0");
      EXPECT_EQ(shown(read(target, "_bytesTotal")), "(undefined)");
      coreplayer::PropertyEntry* slot = target->findOwn(w.name16("loaded"), true);
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->attributes() & 3u, 3u);
    }
    // Two loads into one object: the later stands in the queue in place of the earlier.
    native(301, 0, objectAtom(doc), {str("http://example.test/first")});
    native(301, 0, objectAtom(doc), {str("http://example.test/second")});
    const std::vector<Queued> again = takeQueue(w);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].url, "http://example.test/second");
  });
}

TEST_F(LoadNativesTest, CustomHeadersWaitForAPermissionCheck) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    // Without the security layer nothing can allow the check: the target's onData hears undefined and the
    // request goes nowhere.
    coreplayer::ScriptObject* vars = sender("a=1");
    vars->setSlot(w.name16("_customHeaders"), objectAtom(array({str("my_header"), str("v")})), 0);
    coreplayer::ScriptObject* answer = object();
    answer->setSlot(w.name16("onData"), w.recorder("onData"), 0);
    EXPECT_EQ(native(301, 2, objectAtom(vars), {str("http://example.test/g"), objectAtom(answer)}),
              coreplayer::kTrueValue);
    EXPECT_TRUE(takeQueue(w).empty());
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].substr(0, 7), "onData ");
    EXPECT_EQ(w.log[0].substr(w.log[0].rfind(' ')), " undefined");
  });
}

// Header text past 8 191 bytes sends nothing, and a header list whose length a script set to billions is read
// only as far as a header text can reach (this returns at once).
TEST_F(LoadNativesTest, OverlongHeadersSendNothing) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* vars = sender("a=1");
    vars->setSlot(w.name16("_customHeaders"),
                  objectAtom(array({str("x_long"), str(std::string(8200, 'v').c_str())})), 0);
    coreplayer::ScriptObject* answer = object();
    answer->setSlot(w.name16("onData"), w.recorder("onData"), 0);
    EXPECT_EQ(native(301, 2, objectAtom(vars), {str("http://example.test/g"), objectAtom(answer)}),
              coreplayer::kFalseValue);
    coreplayer::ScriptObject* holes = array({str("my_header"), str("v")});
    holes->setSlot(w.name16("length"), intAtom(2000000000), 0);
    vars->setSlot(w.name16("_customHeaders"), objectAtom(holes), 0);
    EXPECT_EQ(native(301, 2, objectAtom(vars), {str("http://example.test/g"), objectAtom(answer)}),
              coreplayer::kTrueValue);
    EXPECT_TRUE(takeQueue(w).empty());
  });
}

// The queue's own URL check runs after the frame: a remote movie may not load a local file, and the
// refusal reaches the target's onData as undefined.
TEST_F(LoadNativesTest, ARequestTheQueueRefusesCallsOnData) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* doc = object();
    doc->setSlot(w.name16("onData"), w.recorder("onData"), 0);
    EXPECT_EQ(native(301, 0, objectAtom(doc), {str("file:///etc/hosts")}), coreplayer::kTrueValue);
  });
  w.playing().runFor(40);
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0].substr(w.log[0].rfind(' ')), " undefined");
}

TEST_F(LoadNativesTest, DecodeFillsPlainObjectsOnly) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* plain = object();
    native(301, 3, objectAtom(plain), {str("x=5&y=six+seven&z=%41")});
    EXPECT_EQ(shown(read(plain, "x")), "5");
    EXPECT_EQ(shown(read(plain, "y")), "six seven");
    EXPECT_EQ(shown(read(plain, "z")), "A");
    // An object bound to a native class (an array here) is left alone.
    coreplayer::ScriptObject* bound = array({});
    native(301, 3, objectAtom(bound), {str("x=5")});
    EXPECT_EQ(shown(read(bound, "x")), "(undefined)");
    // Without an argument the result is false.
    EXPECT_EQ(native(301, 3, objectAtom(plain), {}), coreplayer::kFalseValue);
  });
}

// The movie-clip loader: a loader made by "new" over class 112's constructor.
class ClipLoaderTest : public LoadNativesTest {
 protected:
  static coreplayer::ScriptObject* newLoader() {
    const ScriptAtom made = world_().construct(world_().native(112, 0, true), {});
    return world_().keep(coreplayer::atomObject(made));
  }
  static ScriptAtom loaderCall(coreplayer::ScriptObject* loader, uint64_t method,
                               const std::vector<ScriptAtom>& args) {
    return native(112, method, objectAtom(loader), args);
  }
};

TEST_F(ClipLoaderTest, ConstructorBindsAListenerList) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* loader = newLoader();
    EXPECT_EQ(loader->kind, 22);
    const ScriptAtom listeners = read(loader, "_listeners");
    ASSERT_NE(coreplayer::atomObject(listeners), nullptr);
    EXPECT_EQ(coreplayer::atomObject(listeners)->getLength(), 1);
    ScriptAtom first = kUndefinedValue;
    coreplayer::atomObject(listeners)->getElement(0, &first);
    EXPECT_EQ(coreplayer::atomObject(first), loader);
    // Version-8 content has no checkPolicyFile; the methods act only on a loader.
    EXPECT_EQ(loader->findOwn(w.name16("checkPolicyFile"), true), nullptr);
    EXPECT_EQ(shown(native(112, 100, objectAtom(object()), {str("http://example.test/m.swf"), num(1)})),
              "(undefined)");
    // Called as a function the constructor binds nothing.
    coreplayer::ScriptObject* plain = object();
    native(112, 0, objectAtom(plain), {});
    EXPECT_EQ(plain->kind, 0);
  });
  // From version 9 the loader has checkPolicyFile, false.
  LegacyPlayer& nine = at(9);
  current_ = &nine;
  nine.run([&] {
    coreplayer::ScriptObject* loader = newLoader();
    EXPECT_EQ(shown(read(loader, "checkPolicyFile")), "false");
  });
}

TEST_F(ClipLoaderTest, LoadClipTargets) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* loader = newLoader();
    ScriptAtom root = kUndefinedValue;
    w.bridge().setMovieClip(&root, w.playing().root()->displayNode);
    EXPECT_EQ(loaderCall(loader, 100, {str("http://example.test/m.swf"), num(3)}), coreplayer::kTrueValue);
    EXPECT_EQ(loaderCall(loader, 100, {str("http://example.test/m.swf"), str("_level2")}),
              coreplayer::kTrueValue);
    EXPECT_EQ(loaderCall(loader, 100, {str("http://example.test/m.swf"), root}), coreplayer::kTrueValue);
    const std::vector<Queued> q = takeQueue(w);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].target, "_level3");
    EXPECT_EQ(q[0].recordLevel, 3);
    EXPECT_EQ(q[0].flags, 0x40u);
    EXPECT_EQ(q[0].recordLoader, loader);
    // A level name clears the target flag.
    EXPECT_EQ(q[1].target, "_level2");
    EXPECT_EQ(q[1].recordPath, "_level2");
    EXPECT_EQ(q[1].flags, 0u);
    EXPECT_EQ(q[2].target, "/");
    EXPECT_EQ(q[2].recordPath, "/");

    // Refused: too few arguments, a URL that is no string, script URLs, targets of no usable kind.
    const std::vector<std::vector<ScriptAtom>> refused = {
        {str("http://example.test/m.swf")},
        {num(1), num(1)},
        {str("ASFUNCTION:f"), num(1)},
        {str(" asfunction:f"), num(1)},
        {str("http://example.test/m.swf"), objectAtom(object())},
        {str("http://example.test/m.swf"), str("noSuchClip")},
    };
    for (const auto& args : refused) EXPECT_EQ(loaderCall(loader, 100, args), coreplayer::kFalseValue);
    EXPECT_TRUE(takeQueue(w).empty());

    // unloadClip queues the empty URL for its target.
    EXPECT_EQ(loaderCall(loader, 102, {num(4)}), coreplayer::kTrueValue);
    EXPECT_EQ(loaderCall(loader, 102, {objectAtom(object())}), coreplayer::kFalseValue);
    const std::vector<Queued> unload = takeQueue(w);
    ASSERT_EQ(unload.size(), 1u);
    EXPECT_EQ(unload[0].url, "");
    EXPECT_EQ(unload[0].target, "_level4");
  });
}

TEST_F(ClipLoaderTest, LevelsStayWithContentThatMayReachTheRoot) {
  LegacyPlayer& w = *current_;
  coreplayer::ScriptObject* loader = nullptr;
  w.run([&] { loader = newLoader(); });
  // Content of another domain may load into a clip path but not replace a level.
  coreplayer::ScriptObject* foreign = nullptr;
  w.run([&] { foreign = foreignObject(); });
  w.player()->enter([&] {
    coreplayer::CurrentContextScope scope(w.player(), foreign->getSecurityContext());
    EXPECT_EQ(loaderCall(loader, 100, {str("http://example.test/m.swf"), num(1)}), coreplayer::kFalseValue);
    EXPECT_EQ(loaderCall(loader, 100, {str("http://example.test/m.swf"), str("_level1")}),
              coreplayer::kFalseValue);
  });
  w.run([&] { EXPECT_TRUE(takeQueue(w).empty()); });
}

TEST_F(ClipLoaderTest, ProgressOfATarget) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* loader = newLoader();
    // A target that does not resolve: an object without the counts.
    const ScriptAtom none = loaderCall(loader, 101, {str("noSuchClip")});
    ASSERT_NE(coreplayer::atomObject(none), nullptr);
    EXPECT_EQ(coreplayer::atomObject(none)->findOwn(w.name16("bytesLoaded"), true), nullptr);
    EXPECT_EQ(coreplayer::atomObject(none)->findOwn(w.name16("bytesTotal"), true), nullptr);
    // The root movie by its level number: its length, all of it loaded.
    const ScriptAtom root = loaderCall(loader, 101, {num(0)});
    const double total = number(read(coreplayer::atomObject(root), "bytesTotal"));
    EXPECT_GT(total, 0);
    EXPECT_EQ(number(read(coreplayer::atomObject(root), "bytesLoaded")), total);
    // Other kinds of target give nothing.
    EXPECT_EQ(shown(loaderCall(loader, 101, {objectAtom(object())})), "(undefined)");
  });
}

// Class 15: the answer reaches the object's listeners with the URL, unless the object is gone by then.
TEST_F(LoadNativesTest, PermissionAnswersReachTheListeners) {
  LegacyPlayer& w = *current_;
  w.run([&] {
    coreplayer::ScriptObject* asker = object();
    coreplayer::ScriptObject* listener = object();
    listener->setSlot(w.name16("onResolveFailure"), w.recorder("onResolveFailure"), 0);
    asker->setSlot(w.name16("_listeners"), objectAtom(array({objectAtom(listener)})), 0);
    asker->setSlot(w.name16("broadcastMessage"), w.native(101, 12), 0);
    native(15, 0, objectAtom(asker), {str("http://other.test/data")});
    // Without an argument, or with one that is no string, nothing is asked.
    native(15, 0, objectAtom(asker), {});
    native(15, 0, objectAtom(asker), {num(1)});
  });
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0].substr(0, 17), "onResolveFailure ");
  EXPECT_EQ(w.log[0].substr(w.log[0].rfind(' ')), " http://other.test/data");
}

// The same calls with the security layer's table: the movie's own domain is allowed at once, the request
// is queued with the header text of its pairs.
class SecureLoadNativesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TestHome>("legacy-load-natives");
    world_ = std::make_unique<LegacyPlayer>(home_->path, 8, std::vector<uint8_t>{},
                                            "http://example.test/game.swf", "", true);
    for (const char* name : {"Object", "Array", "String"}) world_->installCoreClass(name);
  }
  static void TearDownTestSuite() {
    world_.reset();
    home_.reset();
  }
  static inline std::unique_ptr<TestHome> home_;
  static inline std::unique_ptr<LegacyPlayer> world_;
};

TEST_F(SecureLoadNativesTest, AllowedHeadersGoWithTheRequest) {
  LegacyPlayer& w = *world_;
  w.run([&] {
    coreplayer::LegacyBridge& b = w.bridge();
    coreplayer::ScriptObject* vars = w.keep(coreplayer::atomObject(
        w.construct(coreplayer::objectAtom(w.globalObjectNamed("String")), {w.text16("a=1")})));
    coreplayer::ScriptObject* headers = w.keep(b.newArray(0));
    int32_t i = 0;
    for (const char* text : {"my_header", "v", "Referer", "x", "sec-x", "y", "Content-Type", "text/xml"})
      b.setElement(headers, i++, w.text16(text));
    vars->setSlot(w.name16("_customHeaders"), objectAtom(headers), 0);
    coreplayer::ScriptObject* answer = w.keep(b.createScriptObject());
    answer->setSlot(w.name16("onData"), w.recorder("onData"), 0);
    const ScriptAtom result = w.callValue(w.native(301, 2), objectAtom(vars),
                                          {w.text16("http://example.test/h"), objectAtom(answer)}, false);
    EXPECT_EQ(result, coreplayer::kTrueValue);
    const std::vector<Queued> q = takeQueue(w);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].headers, "text/xml\r\nmy-header: v\r\n");
    EXPECT_EQ(q[0].body, "a=1");
    EXPECT_EQ(q[0].targetObject, answer);
  });
  EXPECT_TRUE(w.log.empty());
}

// A loader's request held by a permission check that is dropped unanswered (permissions blocked) goes with
// the check, and so does its listener record: nothing then holds the loader, and the collector takes it.
// (The loader is bound by hand: an object that went through a constructor call stays reachable from the
// call's records for longer than this test looks.)
TEST_F(SecureLoadNativesTest, ADroppedCheckReleasesTheLoadersRecord) {
  LegacyPlayer& w = *world_;
  coreplayer::SecuritySettings& settings =
      coreplayer::SecurityContext::from(w.player()->movieSecurityContext(w.playing().root()))
          ->table()
          ->settings();
  QZgc::GCWeakRef* probe = nullptr;
  QZgc::GCRoot probeRoot(w.player()->gc, &probe, sizeof probe);
  settings.blockingState[0] = true;
  w.run([&] {
    coreplayer::ScriptObject* loader = coreplayer::ScriptObject::make(w.player()->gc);
    loader->setSecurityContext(w.player()->currentSecurityContext, nullptr);
    loader->kind = 22;  // a MovieClipLoader
    loader->setSlot(w.name16("checkPolicyFile"), coreplayer::kTrueValue, 0);
    const ScriptAtom result =
        w.callValue(w.native(112, 100), objectAtom(loader),
                    {w.text16("http://example.test/m.swf"), w.text16("_level1")}, false);
    EXPECT_EQ(result, coreplayer::kTrueValue);
    probe = w.player()->gc->getWeakRef(loader);
  });
  settings.blockingState[0] = false;
  w.run([&] {
    EXPECT_TRUE(takeQueue(w).empty());
    w.player()->gc->reapZeroCountTable(false);
    w.player()->gc->collect(false, false);
    w.player()->gc->collect(false, false);
  });
  w.run([&] { EXPECT_EQ(probe->peek(), nullptr) << "the record still holds the loader"; });
}

}  // namespace
}  // namespace tarro::testing
