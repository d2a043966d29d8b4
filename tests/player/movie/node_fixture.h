// A collector, a node host and a display list that record what display nodes ask of them, and a root that
// keeps the nodes a test makes. Shared by the node tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie/node/sobject.h"
#include "tests/support/movie_test_env.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/rc_object.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer::testing {

// A stand-in for a script display object.
struct FakeScriptObject : QZgc::RCObject {
  static inline int destroyed = 0;
  ~FakeScriptObject() noexcept(false) override { destroyed++; }
  SObject* node = nullptr;  // what the bridge stored (not traced: tests keep nodes rooted)
  bool boundary = false;
  bool endsList = true;
  int64_t listeners[2] = {0, 0};
  // What the pointer hit tests read.
  bool mouseEnabled = true;
  bool mouseChildren = true;
  bool simpleButton = false;
  SObject* buttonStates[4] = {};  // up, over, down, hit test
  SObject* hitArea = nullptr;
};

class FakeBridge : public DisplayObjectBridge {
 public:
  void setNodeLink(QZgc::RCObject* object, SObject* node) override {
    static_cast<FakeScriptObject*>(object)->node = node;
    links++;
  }
  bool hasBoundaryFlag(QZgc::RCObject* object) override {
    return static_cast<FakeScriptObject*>(object)->boundary;
  }
  bool endsChildList(QZgc::RCObject* object) override {
    return static_cast<FakeScriptObject*>(object)->endsList;
  }
  void listenerCounts(QZgc::RCObject* object, int64_t* a, int64_t* b) override {
    *a = static_cast<FakeScriptObject*>(object)->listeners[0];
    *b = static_cast<FakeScriptObject*>(object)->listeners[1];
  }
  SObject* buttonCurrentState(QZgc::RCObject*) override { return buttonState; }
  void buttonStates(QZgc::RCObject* object, SObject* out[4]) override {
    for (int i = 0; i < 4; i++) out[i] = static_cast<FakeScriptObject*>(object)->buttonStates[i];
  }
  bool mayAccessContent(QZgc::RCObject*, QZgc::RCObject*) override { return contentAccess; }
  bool mouseEnabled(QZgc::RCObject* object) override {
    return static_cast<FakeScriptObject*>(object)->mouseEnabled;
  }
  bool mouseChildren(QZgc::RCObject* object) override {
    return static_cast<FakeScriptObject*>(object)->mouseChildren;
  }
  bool isSimpleButton(QZgc::RCObject* object) override {
    return static_cast<FakeScriptObject*>(object)->simpleButton;
  }
  SObject* spriteHitArea(QZgc::RCObject* object) override {
    return static_cast<FakeScriptObject*>(object)->hitArea;
  }
  int links = 0;
  SObject* buttonState = nullptr;
  bool contentAccess = false;
};

class FakeWindow : public NodeWindow {
 public:
  SObject* rootNode() const override { return root; }
  void setNeedsRender() override { needsRender = true; }
  void forgetNode(SObject* node, bool live) override { forgotten.push_back(node); }
  void addCacheObject(int list, QZgc::RCObject* object) override { cacheList.push_back(object); }
  void removeCacheObject(int list, QZgc::RCObject* object) override { removed++; }
  int32_t rasterFactor() const override { return factor; }
  MATRIX baseMatrix() const override { return base; }
  bool stageMatrices(MATRIX* twips, MATRIX* toDevice) const override {
    *twips = stageTwips;
    *toDevice = stageToDevice;
    return hasStage;
  }
  double contentScale() const override { return scale; }
  bool extractingGraphics() const override { return readBackMarks[0]; }
  void setGraphicsReadBack(bool ownNode, bool on) override { readBackMarks[ownNode ? 0 : 1] = on; }
  SObject* root = nullptr;
  bool readBackMarks[2] = {false, false};  // a node's own display list, nodes drawn nowhere
  MATRIX base;
  bool hasStage = false;  // stageMatrices answers stageTwips and stageToDevice
  MATRIX stageTwips, stageToDevice;
  double scale = 1;
  bool needsRender = false;
  std::vector<SObject*> forgotten;
  std::vector<QZgc::RCObject*> cacheList;
  int removed = 0;
  int32_t factor = 1;
};

class FakeNodeHost : public NodeHost {
 public:
  using NodeHost::NodeHost;
  DisplayObjectBridge* displayObjects() override { return &bridge; }
  bool usesFloatMatrices() const override { return floatMatrices; }
  int32_t contentVersion() const override { return version; }
  int32_t maxSwfVersion() const override { return version; }
  NodeWindow* mainWindow() const override { return main; }
  void releaseTimeline(ScriptThread*, bool vm) override { calls.push_back(vm ? "releaseVm" : "release"); }
  bool atomToBoolean(uint64_t value) override { return value != 0; }
  int blendModeFromValue(uint64_t value) override { return static_cast<int>(value); }
  CachedSurface* createCachedSurface(SObject*) override { return new CachedSurface(main); }
  uint32_t clipEventMask(ScriptThread*) override { return eventMask; }
  bool hasQuitRequest() const override { return quit; }
  void requestQuit() override { quit = true; }
  bool placedBitmap(const SObject*, PlacedBitmapInfo* out) override {
    *out = bitmap;
    return hasBitmap;
  }
  void clearBitmapDirtyRect(const SObject*) override { bitmap.dirtyRect.setEmpty(); }
  bool dispatchUnload(ScriptThread* t) override {
    unloaded.push_back(t);
    return t == withUnloadHandlers;
  }

  FakeBridge bridge;
  bool floatMatrices = true;
  int32_t version = 10;
  uint32_t eventMask = 0;
  NodeWindow* main = nullptr;
  std::vector<std::string> calls;
  bool quit = false;
  bool hasBitmap = false;
  PlacedBitmapInfo bitmap;
  ScriptThread* withUnloadHandlers = nullptr;
  std::vector<ScriptThread*> unloaded;
};

class NodeTest : public ::testing::Test {
 protected:
  NodeTest() : host(env.gc()), root(env.gc(), slots, sizeof slots) {
    host.main = &window;
    surface = new RenderSurface(&window);
  }
  ~NodeTest() override {
    for (auto& s : slots) s = nullptr;
    surface->release();
  }

  // A node kept alive by the fixture's root.
  SObject* node(int32_t depth = 0) {
    SObject* n = SObject::create(env.gc());
    n->depth = depth;
    slots[used++ % kSlots] = n;
    return n;
  }
  // A node placed on the fixture's display list (its surface, and under `parent` when given).
  SObject* placed(SObject* parent, int32_t depth = 0) {
    SObject* n = node(depth);
    n->setRenderSurface(surface);
    if (parent) parent->linkChild(n);
    return n;
  }
  FakeScriptObject* scriptObject() { return QZgc::newRC<FakeScriptObject>(env.gc()); }
  // Nests `levels` new visible nodes under `top`, each the only child of the one before; they live as long
  // as `top` does. Answers the deepest.
  SObject* nestedUnder(SObject* top, int levels) {
    SObject* at = top;
    for (int i = 0; i < levels; i++) {
      SObject* n = SObject::create(env.gc());
      n->flags |= SObject::kVisible;
      at->linkChild(n);
      at = n;
    }
    return at;
  }
  // A full collection without the stack scan. The first one finishes a cycle that allocation may have
  // started (whose new objects are born marked).
  void collect() {
    for (int i = 0; i < 2; i++) {
      env.gc()->collect(false, false);
      env.gc()->finishLazySweep();
    }
  }
  QZgc::GC* gc() { return env.gc(); }
  // A weak reference to `object`, itself kept by the fixture's root (weak reference objects are collected
  // too); answers whether the object is still alive.
  int watch(const void* object) {
    probes[probeCount] = gc()->getWeakRef(object);
    return probeCount++;
  }
  bool alive(int probe) const { return probes[probe]->peek() != nullptr; }

  // A movie of the given version, kept by the environment, as a node's timeline.
  ScriptPlayer* movie(uint32_t version) {
    ScriptPlayer* m = env.movie(&movieHost);
    m->swfVersion = version;
    return m;
  }

  tarro::testing::RecordingHost movieHost;  // before the environment: movies tell it when they go
  tarro::testing::MovieTestEnv env;
  FakeWindow window;
  FakeNodeHost host;
  static constexpr int kSlots = 32;
  SObject* slots[kSlots] = {};
  int used = 0;
  QZgc::GCWeakRef* probes[16] = {};
  int probeCount = 0;
  QZgc::GCRoot root;
  QZgc::GCRoot probeRoot{env.gc(), probes, sizeof probes};
  RenderSurface* surface = nullptr;
};

}  // namespace coreplayer::testing

namespace coreplayer::testing {

// A plain resource that counts its releases.
struct CountedResource : NodeResource {
  int* releases;
  explicit CountedResource(int* counter) : releases(counter) {}
  void release() override { ++*releases; }
};

// A text field that records the calls a node makes on it.
class FakeTextField : public NodeTextField {
 public:
  static FakeTextField* create(QZgc::GC* gc) {
    return new (gc->alloc(sizeof(FakeTextField), QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced))
        FakeTextField();
  }
  void dispatchScrollEventIfChanged(uint32_t) override { scrollChecks++; }
  void refreshLayoutDeferred() override { layoutRefreshes++; }
  void clearNodeLink() override { unlinked = true; }
  bool setExtent(bool horizontal, int32_t twips) override {
    extents.push_back(twips);
    return true;
  }
  int scrollChecks = 0;
  int layoutRefreshes = 0;
  bool unlinked = false;
  std::vector<int32_t> extents;
};

}  // namespace coreplayer::testing
