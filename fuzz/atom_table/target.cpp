// Fuzzes the atom hash table with operation sequences, as script code drives dynamic properties: adds and
// replacements, removals, lookups, don't-enumerate marks and full enumerations over integer and string
// keys, with collections in between. A std::map is the model: every lookup, the entry count and the
// enumeration (integer keys first, each live enumerable key once) must agree with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "tests/support/vm_core_env.h"
#include "vm/core/inline_hashtable.h"
#include "vm/gc/gc_root.h"
#include "vm/lib/vm_string.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Lives for the whole process and is never torn down.
struct World : tarro::support::VmWorld {
  World() : root(gc.get(), slots, sizeof slots) {}
  uintptr_t slots[2] = {};
  QZgc::GCRoot root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  korvex::HeapHashtable* t = korvex::HeapHashtable::create(w.gc.get(), data[0 % (size ? size : 1)] & 7);
  w.slots[0] = reinterpret_cast<uintptr_t>(t);
  bool dontEnum = size && (data[0] & 8);
  if (dontEnum) t->table().setDontEnumSupport();
  std::map<korvex::Atom, korvex::Atom> model;
  std::set<korvex::Atom> hidden;
  auto keyOf = [&](uint8_t b) {
    // Half the keys are integers (some negative), half interned names.
    if (b & 1) return korvex::intToAtom(static_cast<int8_t>(b) >> 1);
    std::string name = "k" + std::to_string(b >> 1);
    return w.core->internStringLatin1(name.c_str())->toAtom();
  };
  for (size_t i = 1; i + 1 < size; i += 2) {
    uint8_t op = data[i], arg = data[i + 1];
    korvex::Atom key = keyOf(arg);
    switch (op % 6) {
      case 0:
      case 1:
        t->add(key, korvex::intToAtom(op));
        model[key] = korvex::intToAtom(op);
        break;
      case 2:
        check(t->remove(key) == (model.count(key) ? model[key] : korvex::kUndefinedAtom));
        model.erase(key);
        hidden.erase(key);
        break;
      case 3:
        check(t->contains(key) == (model.count(key) != 0));
        if (!hidden.count(key))
          check(t->get(key) == (model.count(key) ? model[key] : korvex::kUndefinedAtom));
        break;
      case 4:
        if (dontEnum && model.count(key)) {
          t->table().setPropertyIsEnumerable(key, false);
          hidden.insert(key);
        }
        break;
      default: {
        size_t n = 0;
        bool sawName = false;
        std::set<korvex::Atom> seen;
        for (int32_t e = t->next(0); e; e = t->next(e)) {
          korvex::Atom k = t->keyAt(e);
          check(model.count(k) && !hidden.count(k) && seen.insert(k).second);
          if (korvex::isInteger(k)) check(!sawName);
          sawName |= korvex::isString(k);
          n++;
        }
        check(n == model.size() - hidden.size());
        if (op & 0x40) w.gc->collect(false, false);
        break;
      }
    }
  }
  for (const auto& [k, v] : model)
    if (!hidden.count(k)) check(t->get(k) == v);
  w.slots[0] = 0;
  return 0;
}
