// A core with a toplevel for the loader tests: blocks are decoded with a binder (a plain one unless the
// test gives its own), the definitions scripts export are collected, and the id and text of a thrown
// script error are read back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/vm/core/core_fixture.h"
#include "tests/vm/exec/abc_builder.h"
#include "vm/core/exceptions.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/abc_decoder.h"
#include "vm/exec/abc_parser.h"
#include "vm/exec/library_initializer.h"
#include "vm/gc/gc_root.h"

namespace korvex::testing {

inline std::string utf8(String* s) {
  StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

struct Definitions : AbcDefinitions {
  std::vector<std::pair<std::string, MethodInfo*>> scripts;
  std::vector<std::pair<std::string, Traits*>> types;
  void addNamedScript(PoolObject*, Namespace*, String* name, MethodInfo* init) override {
    scripts.emplace_back(utf8(name), init);
  }
  void addDomainTraits(PoolObject*, Namespace*, String* name, Traits* t) override {
    types.emplace_back(utf8(name), t);
  }
};

class LoaderTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    gc->testKnobs().stressInterval = 0;
    root = std::make_unique<QZgc::GCRoot>(gc.get(), keep, sizeof keep);
    toplevel = Toplevel::create(core.get());
    keep[0] = toplevel;
    // A stand-in Class type: blocks parse as ordinary blocks, not as the builtin library.
    PoolObject* stand = PoolObject::create(core.get(), nullptr, 0);
    keep[31] = stand;
    core->setBuiltinTraits(kBuiltinClass,
                           Traits::create(stand, nullptr, 48, 48, Traits::kNoPosition, kInstanceTraits));
  }
  void TearDown() override {
    root.reset();
    CoreTest::TearDown();
  }

  PoolObject* decode(const std::vector<uint8_t>& block, LibraryInitializer* binder = nullptr) {
    blocks.push_back(std::make_unique<std::vector<uint8_t>>(block));
    const std::vector<uint8_t>& kept = *blocks.back();
    ScriptBuffer* buffer = ScriptBuffer::create(gc.get(), kept.data(), kept.size());
    LibraryInitializer plain(core.get(), nullptr, nullptr, 0, 0);
    PoolObject* pool = decodeAbc(core.get(), buffer, toplevel, &defs, binder ? binder : &plain, 0);
    keep[1 + (pools++ % 30)] = pool;
    return pool;
  }
  PoolObject* decode(const AbcBuilder& b, LibraryInitializer* binder = nullptr) {
    return decode(b.bytes(), binder);
  }

  // The id of the script error f throws (with its message in message), or -1.
  int32_t errorOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
      f();
    } catch (const ScriptThrow& t) {
      std::string text = utf8(reinterpret_cast<String*>(atomPointer(t.exception->value())));
      if (message) *message = text;
      size_t hash = text.find('#');
      return hash == std::string::npos ? 0 : std::atoi(text.c_str() + hash + 1);
    }
    return -1;
  }

  void* keep[32] = {};
  std::unique_ptr<QZgc::GCRoot> root;
  Toplevel* toplevel = nullptr;
  Definitions defs;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks;
  uint32_t pools = 0;
};

}  // namespace korvex::testing
