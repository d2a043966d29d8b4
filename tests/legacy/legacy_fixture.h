// A fake player for the bridge to the first script engine: a collector entered on the test's thread, a
// stand-alone string table, a name table that folds ASCII case below content version 6, and a small display
// list of clips (nodes and movies passed to the bridge as opaque pointers). Everything the fake makes is
// kept by one exact root, so collections during a test never free it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace coreplayer::testing {

struct FakeMovie;

struct FakeNode {
  std::string name;
  int32_t kind = 6;  // a sprite
  FakeNode* parent = nullptr;
  std::vector<FakeNode*> children;
  FakeMovie* movie = nullptr;
  bool lockRoot = false;
};

struct FakeMovie {
  int32_t version = 7;
  FakeNode* node = nullptr;
  std::string path;
  bool alive = true;
  DisplayScriptObject* object = nullptr;
};

class FakeHost : public LegacyHost {
 public:
  explicit FakeHost(QZgc::GC* gc) : gc_(gc), strings_(gc), root_(gc, this) {}

  // ---- versions
  bool isCaseSensitive() override { return currentMovieVersion >= 7; }
  bool hasActionContext() override { return actionContext; }
  int32_t actionContextVersion() override { return contextVersion; }
  bool actionContextIsVersion4() override { return version4; }
  int32_t contentVersion() override { return contentVersionValue; }

  // ---- strings and names
  QZgc::GC* collector() override { return gc_; }
  String16Owner& strings() override { return strings_; }
  ScriptAtom internString(StringRep16* text) override {
    std::u16string key(text->chars(), text->length());
    if (contentVersion() < 6) {
      for (char16_t& c : key) c = c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    auto it = names_.find(key);
    if (it != names_.end()) return nameValue(it->second);
    names_.emplace(key, text);
    return nameValue(text);
  }

  // ---- diagnostics
  void diagnostic(const char* text) override { diagnostics.push_back(text); }
  void debuggerFault(int32_t kind) override { faults.push_back(kind); }
  void debuggerRecursionLimit() override { recursionReports++; }

  // ---- objects
  ScriptObject* globalObject() override { return global; }
  // Objects of another domain than the root's are refused when they are `refused`.
  bool checkObjectAccess(ScriptObject* object, int32_t) override { return object != refused; }
  bool buildingGlobalObject() override { return building; }
  void debuggerPropertyStored(ScriptObject*, ScriptAtom, ScriptAtom, uint32_t) override { storeReports++; }
  bool callsAreHeld() override { return held; }
  void enterFunctionBody(const FunctionEntry& entry) override { entries.push_back(entry); }
  void runEnteredBody() override {
    FunctionEntry entry = entries.back();
    if (body) {
      body(entry);
    } else {
      bridge->actionStack().push(kUndefinedValue);
    }
  }

  // ---- clips
  SObject* parentNode(SObject* n) override { return node(fake(n)->parent); }
  SObject* firstChild(SObject* n) override {
    return n && !fake(n)->children.empty() ? node(fake(n)->children.front()) : nullptr;
  }
  SObject* nextSibling(SObject* n) override {
    FakeNode* p = fake(n)->parent;
    if (!p) return nullptr;
    for (size_t i = 0; i + 1 < p->children.size(); i++) {
      if (p->children[i] == fake(n)) return node(p->children[i + 1]);
    }
    return nullptr;
  }
  int32_t characterKind(SObject* n) override { return fake(n)->kind; }
  ScriptAtom instanceName(SObject* n) override {
    return fake(n)->name.empty() ? kUndefinedValue : stringAtom(makeString(fake(n)->name));
  }
  ScriptThread* nodeMovie(SObject* n) override { return n ? movie(fake(n)->movie) : nullptr; }
  bool locksRoot(SObject* n) override { return fake(n)->lockRoot; }
  int32_t movieVersion(ScriptThread* m) override { return m ? fake(m)->version : 0; }
  SObject* movieNode(ScriptThread* m) override { return m ? node(fake(m)->node) : nullptr; }
  ScriptObject* movieObject(ScriptThread* m) override {
    if (!m) return nullptr;
    FakeMovie* f = fake(m);
    if (!f->object) f->object = keep(DisplayScriptObject::make(gc_, node(f->node), m, player(f)));
    return f->object;
  }
  bool movieAlive(ScriptThread* m) override { return m && fake(m)->alive; }
  SObject* layerNode(int32_t level) override {
    auto it = layers.find(level);
    return it == layers.end() ? nullptr : node(it->second);
  }
  SObject* contextRootNode(QZgc::GCObject*) override { return node(contextRoot); }
  SObject* windowRoot(SObject*) override { return node(window); }
  ScriptThread* rootMovie() override { return movie(root); }
  std::string targetPath(ScriptThread* m, char) override { return fake(m)->path; }
  bool scopeList(ScriptObject** entries, int32_t* count) override {
    if (scopes.empty()) return false;
    *count = static_cast<int32_t>(scopes.size());
    for (size_t i = 0; i < scopes.size(); i++) entries[i] = scopes[i];
    return true;
  }

  bool clipTagStream(ScriptObject*, const uint8_t** data, int32_t* length) override {
    if (tagStream.empty()) return false;
    *data = tagStream.data();
    *length = static_cast<int32_t>(tagStream.size());
    return true;
  }
  void queueFrameActions(ScriptObject*, const uint8_t* code, int32_t length) override {
    queuedActions.emplace_back(code, code + length);
  }
  void runQueuedActions() override { queuedRuns++; }
  void requestQuit() override { quitRequests++; }
  ScriptAtom symbolName(SObject* n) override {
    return symbols.count(fake(n)) ? symbols[fake(n)] : kUndefinedValue;
  }
  bool prepareClipConstruction(ScriptObject*, bool) override {
    clipPreparations++;
    return true;
  }
  int32_t globalObjects(ScriptObject** out, int32_t max) override {
    out[0] = global;
    return global ? 1 : 0;
  }

  // ---- helpers
  template <class T>
  T* keep(T* object) {
    kept_.push_back(object);
    return object;
  }
  StringRep16* makeString(const std::string& text) {
    return keep(VexilString16::fromUtf8(strings_, text.c_str(), 10).rep());
  }
  // A clip named name under parent (null: a top-level clip under the window).
  FakeNode* addClip(const std::string& name, FakeNode* parent, const std::string& path) {
    auto n = std::make_unique<FakeNode>();
    auto m = std::make_unique<FakeMovie>();
    n->name = name;
    n->parent = parent ? parent : window;
    n->parent->children.push_back(n.get());
    n->movie = m.get();
    m->node = n.get();
    m->path = path;
    FakeNode* result = n.get();
    nodes_.push_back(std::move(n));
    movies_.push_back(std::move(m));
    return result;
  }
  ScriptObject* clipObject(FakeNode* n) { return movieObject(movie(n->movie)); }
  static SObject* node(FakeNode* n) { return reinterpret_cast<SObject*>(n); }
  static FakeNode* fake(SObject* n) { return reinterpret_cast<FakeNode*>(n); }
  // A fake movie stands for its clip (the handle the bridge passes) and for the clip's movie.
  static ScriptThread* movie(FakeMovie* m) { return reinterpret_cast<ScriptThread*>(m); }
  static ScriptPlayer* player(FakeMovie* m) { return reinterpret_cast<ScriptPlayer*>(m); }
  static FakeMovie* fake(ScriptThread* m) { return reinterpret_cast<FakeMovie*>(m); }

  int32_t currentMovieVersion = 7;
  bool actionContext = true;
  int32_t contextVersion = 7;
  bool version4 = false;
  int32_t contentVersionValue = 7;
  bool held = false;
  ScriptObject* global = nullptr;
  ScriptObject* refused = nullptr;
  bool building = false;
  int32_t storeReports = 0;
  std::vector<std::string> diagnostics;
  std::vector<int32_t> faults;
  int32_t recursionReports = 0;
  std::vector<FunctionEntry> entries;
  std::function<void(const FunctionEntry&)> body;
  LegacyBridge* bridge = nullptr;
  FakeNode windowNode;
  FakeNode* window = &windowNode;
  FakeNode* contextRoot = nullptr;
  FakeMovie* root = nullptr;
  std::map<int32_t, FakeNode*> layers;
  std::vector<ScriptObject*> scopes;
  std::vector<uint8_t> tagStream;
  std::vector<std::vector<uint8_t>> queuedActions;
  int32_t queuedRuns = 0;
  int32_t quitRequests = 0;
  int32_t clipPreparations = 0;
  std::map<FakeNode*, ScriptAtom> symbols;

 private:
  class Root : public QZgc::GCRoot {
   public:
    Root(QZgc::GC* gc, FakeHost* host) : GCRoot(gc, true), host_(host) {}
    bool gcTrace(QZgc::GC* gc, size_t) override {
      for (auto& [key, s] : host_->names_) gc->markItem(s);
      for (QZgc::GCObject* o : host_->kept_) gc->markItem(o);
      gc->markItem(host_->global);
      return false;
    }

   private:
    FakeHost* host_;
  };
  QZgc::GC* gc_;
  String16Table strings_;
  std::map<std::u16string, StringRep16*> names_;
  std::vector<QZgc::GCObject*> kept_;
  std::vector<std::unique_ptr<FakeNode>> nodes_;
  std::vector<std::unique_ptr<FakeMovie>> movies_;
  Root root_;
};

class LegacyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    host = std::make_unique<FakeHost>(gc.get());
    bridge = std::make_unique<LegacyBridge>(*host);
    host->bridge = bridge.get();
  }
  void TearDown() override {
    bridge.reset();
    host.reset();
    guard.reset();
    gc.reset();
    QZgc::GCHeap::destroy();
  }

  // Code of the given version running in a movie of the same version.
  void runVersion(int32_t version) {
    host->currentMovieVersion = version;
    host->contextVersion = version;
    host->contentVersionValue = version;
  }
  ScriptAtom name(const char* text) { return bridge->cstringToNameAtom(text, host->contentVersion()); }
  ScriptAtom str(const char* text) { return stringAtom(host->makeString(text)); }
  ScriptAtom num(double d) { return bridge->numberToAtom(d); }
  ScriptObject* object() { return host->keep(bridge->createScriptObject()); }
  std::string text(ScriptAtom a) {
    char* t = bridge->atomToCString(a);
    std::string s = t;
    QZgc::systemFree(t);
    return s;
  }
  void set(ScriptObject* o, const char* key, ScriptAtom value, uint32_t flags = 0) {
    o->setSlot(name(key), value, flags);
  }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<LegacyBridge> bridge;
};

}  // namespace coreplayer::testing
