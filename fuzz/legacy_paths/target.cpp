// Fuzzes what scripts and movies hand the first engine's bridge as text or bytes: target paths resolved
// from a small display list (slash, dot and level forms, every flag and the version-4 rule), variable
// names read and written through paths, frame targets, number texts, a function definition record
// called as a script function, and the bytes as an action block's constant pool (every entry read). Checks
// that nothing reads out of bounds and that every call leaves the action stack as deep as it found it (plus
// the one result of a call).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/constant_pool.h"
#include "player/core/legacy/legacy_bridge.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/page_heap.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Node {
  std::string name;
  Node* parent = nullptr;
  std::vector<Node*> children;
  bool lockRoot = false;
  DisplayScriptObject* object = nullptr;
};

// A window holding _level0 (a, with b and a locked clip "lock") and _level1.
class Host : public LegacyHost {
 public:
  explicit Host(QZgc::GC* gc) : gc_(gc), strings_(gc), root_(gc, this) {
    for (const char* n : {"", "", "a", "b", "lock"}) nodes_.push_back(std::make_unique<Node>(Node{n}));
    link(nodes_[0].get(), &window_);
    link(nodes_[1].get(), &window_);
    link(nodes_[2].get(), nodes_[0].get());
    link(nodes_[3].get(), nodes_[2].get());
    link(nodes_[4].get(), nodes_[2].get());
    nodes_[4]->lockRoot = true;
  }
  bool isCaseSensitive() override { return version >= 7; }
  bool hasActionContext() override { return true; }
  int32_t actionContextVersion() override { return version; }
  bool actionContextIsVersion4() override { return version4; }
  int32_t contentVersion() override { return version; }
  QZgc::GC* collector() override { return gc_; }
  String16Owner& strings() override { return strings_; }
  ScriptAtom internString(StringRep16* text) override {
    std::u16string key(text->chars(), text->length());
    auto it = names_.emplace(key, text).first;
    return nameValue(it->second);
  }
  ScriptObject* globalObject() override { return global; }
  SObject* parentNode(SObject* n) override { return n ? as(node(n)->parent) : nullptr; }
  SObject* firstChild(SObject* n) override {
    return n && !node(n)->children.empty() ? as(node(n)->children[0]) : nullptr;
  }
  SObject* nextSibling(SObject* n) override {
    Node* p = node(n)->parent;
    for (size_t i = 0; p && i + 1 < p->children.size(); i++) {
      if (p->children[i] == node(n)) return as(p->children[i + 1]);
    }
    return nullptr;
  }
  int32_t characterKind(SObject*) override { return 6; }
  ScriptAtom instanceName(SObject* n) override {
    Node* x = node(n);
    return x->name.empty() ? kUndefinedValue
                           : internString(VexilString16::fromUtf8(strings_, x->name.c_str(), 10).rep());
  }
  ScriptThread* nodeMovie(SObject* n) override {
    return n && node(n) != &window_ ? reinterpret_cast<ScriptThread*>(n) : nullptr;
  }
  bool locksRoot(SObject* n) override { return node(n)->lockRoot; }
  int32_t movieVersion(ScriptThread* m) override { return m ? version : 0; }
  SObject* movieNode(ScriptThread* m) override { return reinterpret_cast<SObject*>(m); }
  ScriptObject* movieObject(ScriptThread* m) override {
    if (!m) return nullptr;
    Node* x = node(reinterpret_cast<SObject*>(m));
    if (!x->object) x->object = DisplayScriptObject::make(gc_, as(x), m, reinterpret_cast<ScriptPlayer*>(m));
    return x->object;
  }
  SObject* layerNode(int32_t level) override {
    return level == 0 ? as(nodes_[0].get()) : level == 1 ? as(nodes_[1].get()) : nullptr;
  }
  SObject* contextRootNode(QZgc::GCObject*) override { return nullptr; }
  SObject* windowRoot(SObject*) override { return as(&window_); }
  ScriptThread* rootMovie() override { return nodeMovie(as(nodes_[0].get())); }
  std::string targetPath(ScriptThread*, char) override { return "_level0"; }
  void enterFunctionBody(const FunctionEntry& entry) override {
    check(!entry.code ||
          (entry.code >= record.data() && entry.code + entry.codeLength <= record.data() + record.size()));
  }
  void runEnteredBody() override { bridge->actionStack().push(kUndefinedValue); }

  ScriptObject* clip(int i) { return movieObject(nodeMovie(as(nodes_[i].get()))); }

  int32_t version = 7;
  bool version4 = false;
  ScriptObject* global = nullptr;
  LegacyBridge* bridge = nullptr;
  std::vector<uint8_t> record;

 private:
  static Node* node(SObject* n) { return reinterpret_cast<Node*>(n); }
  static SObject* as(Node* n) { return reinterpret_cast<SObject*>(n); }
  static void link(Node* child, Node* parent) {
    child->parent = parent;
    parent->children.push_back(child);
  }
  class Root : public QZgc::GCRoot {
   public:
    Root(QZgc::GC* gc, Host* host) : GCRoot(gc, true), host_(host) {}
    bool gcTrace(QZgc::GC* gc, size_t) override {
      for (auto& [key, s] : host_->names_) gc->markItem(s);
      for (auto& n : host_->nodes_) gc->markItem(n->object);
      gc->markItem(host_->global);
      return false;
    }

   private:
    Host* host_;
  };
  QZgc::GC* gc_;
  String16Table strings_;
  std::map<std::u16string, StringRep16*> names_;
  Node window_;
  std::vector<std::unique_ptr<Node>> nodes_;
  Root root_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    return true;
  }();
  (void)started;
  if (size < 1) return 0;
  auto gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
  {
    QZgc::GCEnterGuard guard(gc.get());
    Host host(gc.get());
    LegacyBridge bridge(host);
    host.bridge = &bridge;
    const uint8_t mode = data[0];
    host.version = 4 + (mode & 7);
    host.version4 = (mode & 8) != 0;
    host.global = bridge.createScriptObject();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* path = text.c_str();

    for (int from : {0, 3, 4}) bridge.resolveTarget(host.clip(from), path, (mode >> 4) & 3, nullptr);
    bridge.resolveTarget(host.global, path, 0, nullptr);
    bridge.findVariableSeparator(path);
    int32_t frame = 0;
    bridge.resolveFrameTarget(path, nullptr, &frame);

    ScriptAtom name = bridge.cstringToNameAtom(path, host.version);
    ScriptAtom value = kUndefinedValue;
    const size_t depth = bridge.actionStack().depth();
    bridge.getVariable(host.clip(3), name, nullptr, &value, kLookupResolve);
    bridge.setVariable(host.clip(3), name, intAtom(1));
    check(bridge.actionStack().depth() == depth);
    bridge.toNumber(name, false);
    bridge.atomToInt(name);

    // The bytes as a function definition record.
    host.record.assign(data + 1, data + size);
    FunctionDefinition def;
    def.record = host.record.data();
    def.length = static_cast<uint32_t>(host.record.size());
    def.isFunction2 = (mode & 0x40) != 0;
    ScriptObject* fn = bridge.createScriptObject();
    fn->setDefinition(def, nullptr);
    bridge.actionStack().push(intAtom(2));
    bridge.actionStack().push(intAtom(1));
    bridge.callAndRun(host.clip(2), host.clip(3), kUndefinedValue, 2, (mode & 0x80) != 0, fn, kCallPlain);
    check(bridge.actionStack().depth() == depth + 1);

    // The bytes as a constant pool: a 16-bit count, then the texts.
    if (host.record.size() >= 2) {
      const uint32_t count = host.record[0] | (uint32_t{host.record[1]} << 8);
      ConstantPool* pool =
          ConstantPool::make(gc.get(), host.record.data() + 2, host.record.size() - 2, count);
      check(pool->count() <= count && pool->count() <= host.record.size() - 2);
      pool->internAll();
      ScriptAtom entry = kUndefinedValue;
      check(!pool->constantAt(pool->count(), &entry) && entry == kUndefinedValue);
      for (uint32_t i = 0; i < pool->count(); i++)
        check(pool->constantAt(i, &entry) && atomKind(entry) == kKindName);
    }
  }
  gc.reset();
  return 0;
}
