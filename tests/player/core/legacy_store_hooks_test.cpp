// What the player notes of the first engine's property stores (clip-event handler names, overlong
// prototype chains, the global object being built), the text fields bound to variables as stores and
// renames reach them, and the built-in clip properties that depend on the security layer's answers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

// A player whose security layer gives each movie a context of its own and answers for trust, access and
// URL hiding as the test sets.
class SecurityPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  QZgc::GCObject* movieSecurityContext(ScriptPlayer* movie) override { return contexts[movie]; }
  bool isTrustedByDomain(QZgc::GCObject* context) override { return context == trusted && trusted; }
  int32_t accessResult(QZgc::GCObject* from, QZgc::GCObject* to) override { return access; }
  bool hidesUrl(ScriptPlayer* movie) override { return hidden; }

  std::map<ScriptPlayer*, QZgc::GCObject*> contexts;
  QZgc::GCObject* trusted = nullptr;
  int32_t access = 0;
  bool hidden = false;
};

struct NoField : BoundTextField {
  BoundTextField* nextBound() const override { return next; }
  void setNextBound(BoundTextField* field) override { next = field; }
  BoundTextField* next = nullptr;
};

class LegacyStoreHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<SecurityPlayer>(world.globals.get(), world.gc.get(), nullptr);
    bridge = p->legacyBridge();
    root = p->rootMovie();
    root->swfVersion = 6;
    root->setRootMovie(root, false);
    node = SObject::create(p->gc);
    clipThread = ScriptThread::create(p->gc, p);
    clipThread->setRootMovie(root, false);
    clipThread->displayNode = node;
    node->setTimeline(clipThread, false);
    clip = DisplayScriptObject::make(p->gc, node, root, root);
  }
  void TearDown() override { p->closeProtected(); }

  ScriptAtom name(const char* s) { return p->internName(s); }
  void set(ScriptObject* o, const char* key, ScriptAtom value) { bridge->setVariable(o, name(key), value); }
  std::string text(ScriptAtom a) {
    StringRep16* s = atomString(a);
    if (!s) return "<not a string>";
    char* t = duplicateStringText(s);
    std::string r(t);
    QZgc::systemFree(t);
    return r;
  }
  ScriptAtom get(const char* key) {
    ScriptAtom out = kUndefinedValue;
    EXPECT_EQ(bridge->getProperty(clip, name(key), &out, 0, nullptr), 1) << key;
    return out;
  }
  bool changed(const std::string& path) {
    uintptr_t value = 0;
    return p->changedVariables->lookupString(path.c_str(), &value);
  }
  bool bound(const char* key) {
    PropertyEntry* s = clip->findOwn(name(key), false);
    return s && atomTag(s->value) == kKindIndirect;
  }

  TestPlayerWorld world;
  SecurityPlayer* p = nullptr;
  LegacyBridge* bridge = nullptr;
  ScriptPlayer* root = nullptr;
  SObject* node = nullptr;
  ScriptThread* clipThread = nullptr;
  DisplayScriptObject* clip = nullptr;
};

TEST_F(LegacyStoreHooks, StoresLeaveThePlayersNotes) {
  ScriptObject* o = bridge->createScriptObject();
  set(o, "onDragOut2", intAtom(1));
  EXPECT_FALSE(p->handlerPropertiesNoted) << "not a handler name";
  set(o, "onEnterFrame", intAtom(1));
  EXPECT_TRUE(p->handlerPropertiesNoted);

  // A chain of 300 prototypes: a new property's search for an inherited setter gives up after 256.
  ScriptObject* head = bridge->createScriptObject();
  ScriptObject* tail = head;
  for (int i = 0; i < 300; i++) {
    ScriptObject* next = bridge->createScriptObject();
    set(tail, "__proto__", objectAtom(next));
    tail = next;
  }
  EXPECT_FALSE(p->prototypeOverflow);
  set(head, "fresh", intAtom(2));
  EXPECT_TRUE(p->prototypeOverflow);
  EXPECT_EQ(head->findOwn(name("fresh"), false)->plainValue(), intAtom(2)) << "the store still happens";

  PlayerLegacyHost host(p);
  EXPECT_FALSE(host.buildingGlobalObject());
  p->buildingGlobal = true;
  EXPECT_TRUE(host.buildingGlobalObject());
  p->buildingGlobal = false;
}

TEST_F(LegacyStoreHooks, BoundVariablesJoinTheChangedTableUntilTheClipIsRenamed) {
  node->setName(name("ball"));
  const std::string path = p->clipVariablePath(clip, "score");
  EXPECT_EQ(path, "_level0/:score") << "a clip outside the display list has its level's slash path";

  set(clip, "__proto__", objectAtom(bridge->createScriptObject()));
  set(clip, "score", intAtom(1));
  EXPECT_FALSE(bound("score")) << "no field is bound anywhere: no path is recorded";

  NoField field;
  p->editTextTable.bind(path.c_str(), &field);
  set(clip, "score", intAtom(2));
  EXPECT_TRUE(changed(path));
  EXPECT_TRUE(bound("score"));
  set(clip, "other", intAtom(3));
  EXPECT_EQ(p->changedVariables->entryCount(), 1) << "an unbound variable is not marked";

  p->changedVariables->removeAll();
  set(clip, "score", intAtom(4));
  EXPECT_TRUE(changed(path)) << "a bound slot keeps its binding";

  set(clip, "_name", name("cube"));
  EXPECT_FALSE(bound("score"));
  EXPECT_FALSE(bound("other"));
  EXPECT_FALSE(changed(path)) << "the old path left the changed table";
  EXPECT_EQ(clip->findOwn(name("score"), false)->plainValue(), intAtom(4));
  p->editTextTable.unbind(path.c_str(), &field);
}

TEST_F(LegacyStoreHooks, UrlHidingAndTrustedClips) {
  ScriptPlayer* loaded = ScriptPlayer::create(p->gc, p);
  loaded->swfVersion = 6;
  loaded->setRootMovie(loaded, false);
  clipThread->setRootMovie(loaded, false);
  loaded->url = "http://Other.example:8080/games/a.swf?x=1";
  QZgc::GCObject* rootContext = bridge->createScriptObject();
  QZgc::GCObject* loadedContext = bridge->createScriptObject();
  p->contexts = {{root, rootContext}, {loaded, loadedContext}};

  struct Case {
    bool hidden;
    int32_t access;
    const char* url;
    const char* reads;
  } cases[] = {
      {false, 0, "http://other.example/a.swf", "http://other.example/a.swf"},
      {true, 1, "http://other.example/a.swf", "http://other.example/a.swf"},
      // The page domain keeps the scheme, host and port as written; only http and https URLs have one.
      {true, 0, "http://Other.example:8080/games/a.swf?x=1", "http://Other.example:8080/"},
      {true, 0, "rtmp://other.example/app", ""},
      {true, 0, "not a url", ""},
  };
  for (const Case& c : cases) {
    p->hidden = c.hidden;
    p->access = c.access;
    loaded->url = c.url;
    EXPECT_EQ(text(get("_url")), c.reads) << c.url;
  }
  p->contexts[loaded] = rootContext;
  EXPECT_EQ(text(get("_url")), "not a url") << "the root's own context sees it";

  // A clip of a trusted context other than the root's is not changed.
  clip->setSecurityContext(loadedContext, nullptr);
  p->trusted = loadedContext;
  set(clip, "_alpha", intAtom(50));
  EXPECT_EQ(node->colorTransform().alphaMul, 256);
  p->trusted = nullptr;
  set(clip, "_alpha", intAtom(50));
  EXPECT_EQ(node->colorTransform().alphaMul, 128);
}

}  // namespace
}  // namespace tarro::testing
