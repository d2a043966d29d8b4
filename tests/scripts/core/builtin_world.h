// A core that has booted the builtin library (its entry script run), for the tests of the library's classes:
// short ways to reach classes and package-level definitions, the builtin namespace and its calls, beside
// the property, call and error helpers of ScriptAccess.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scripts/core/builtin_library.h"
#include "scripts_core/scripts_core_ids.h"
#include "tests/support/script_access.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/error_object.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/multiname.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/builtin_bootstrap.h"
#include "vm/exec/class_table.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"
#include "vm/lib/vm_string.h"

namespace scripts_core::testing {

using korvex::Atom;
namespace ids = scripts_core_ids;

// A toplevel whose compatibility bits a test can change (the base answers the newest version's).
class LibraryToplevel : public korvex::Toplevel {
 public:
  static LibraryToplevel* create(korvex::AvmCore* core) {
    void* mem = core->gc()->alloc(sizeof(LibraryToplevel), QZgc::kZero | QZgc::kContainsPointers |
                                                               QZgc::kFinalize | QZgc::kExactlyTraced);
    return new (mem) LibraryToplevel(core);
  }
  uint32_t compatibilityBits() override { return bits; }
  uint32_t bits = korvex::Toplevel::compatibilityBits();

 private:
  explicit LibraryToplevel(korvex::AvmCore* core) : korvex::Toplevel(core) {}
};

// The library's names are versioned for the library API: the tests run at that version.
class LibraryCore : public korvex::AvmCore {
 public:
  using AvmCore::AvmCore;
  int32_t defaultApiVersion() override { return korvex::kBuiltinApiVersion; }
  void interrupt() override {}
  // The VM's stack-overflow error, as a real core raises it.
  // The error is built with part of the reserve below the limit opened, as the player does.
  void stackOverflow() override {
    if (!toplevel) return;
    uintptr_t limit = stackLimit();
    setStackLimit(limit - 32 * 1024);
    try {
      toplevel->throwError(korvex::kErrorClass, korvex::kStackOverflowError);
    } catch (...) {
      setStackLimit(limit);
      throw;
    }
  }
  korvex::Toplevel* toplevel = nullptr;
  korvex::Toplevel* createToplevel(korvex::PoolEnv*) override { return LibraryToplevel::create(this); }
};

class BuiltinWorld : public ::testing::Test, public tarro::support::ScriptAccess<BuiltinWorld> {
  friend class tarro::support::ScriptAccess<BuiltinWorld>;

 protected:
  void SetUp() override {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    config.initialSize = 256;
    QZgc::GCHeap::create(config);
    QZgc::CollectorConfig collector;
    gc = std::make_unique<QZgc::GC>(QZgc::GCHeap::instance(), collector);
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
    core = std::make_unique<LibraryCore>(gc.get(), 0);
    core->setStackLimit(korvex::AvmCore::threadStackLimit(64 * 1024));
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    core->setupBuiltins(scripts_core::builtinLibrary(), 0);
    toplevel = core->initToplevel(nullptr);
    core->toplevel = toplevel;
    keep[0] = toplevel;
  }
  void TearDown() override {
    root.reset();
    core.reset();
    guard.reset();
    gc.reset();
    if (QZgc::GCHeap::instance()) QZgc::GCHeap::destroy();
  }

  // ---- definitions
  // A class by its index in the library (ids::kClass_String, ...), created on first use.
  korvex::ClassClosure* cls(uint32_t classIndex) { return toplevel->builtinClass(int32_t(classIndex)); }
  // A package-level definition (class, function, constant) by name, its script initialised first.
  Atom global(const char* s, korvex::Namespace* ns = nullptr) {
    korvex::Multiname m = qname(s, ns);
    korvex::ScriptObject* scope = korvex::findDefinition(entryEnv(), m);
    return toplevel->getProperty(scope->toAtom(), m, scope->vtable());
  }
  // The entry script's environment.
  korvex::MethodEnv* entryEnv() {
    return static_cast<korvex::ClassTable*>(toplevel->builtinClasses())->owner();
  }

  // The builtin namespace, as the entry script's constant AS3 holds it.
  korvex::Namespace* as3() {
    return reinterpret_cast<korvex::Namespace*>(korvex::atomPointer(global("AS3")));
  }
  // receiver.AS3::name(args...) for any receiver, strings and numbers included (through the receiver's
  // type's table; Toplevel::callProperty takes objects only).
  Atom callAs3(Atom receiver, const char* s, std::initializer_list<Atom> args = {}) {
    std::vector<Atom> argv{receiver};
    argv.insert(argv.end(), args);
    korvex::Multiname m = qname(s, as3());
    korvex::VTable* vt = korvex::toVTable(toplevel, receiver);
    return korvex::callProperty(toplevel, receiver, m, int32_t(args.size()), argv.data(), vt,
                                vt->traits()->findBinding(m.name(), m.namespaceAt(0)));
  }
  // The running content's compatibility bits (CompatibilityFlags::bits), newest version's by default.
  void setCompatibilityBits(uint32_t bits) { static_cast<LibraryToplevel*>(toplevel)->bits = bits; }

  std::unique_ptr<QZgc::GC> gc;
  std::unique_ptr<QZgc::GCEnterGuard> guard;
  std::unique_ptr<LibraryCore> core;
  std::unique_ptr<QZgc::GCRoot> root;
  korvex::Toplevel* toplevel = nullptr;
  Atom thrown = 0;
  // Roots for what a test keeps across allocations: keep[0] is the toplevel, keep[1] the last thrown
  // object; the rest are the test's.
  void* keep[16] = {};
};

}  // namespace scripts_core::testing
