// Interface dispatch: every virtual table has seven interface slots, each answering the interface methods
// whose id (the address of the interface's MethodInfo) modulo 7 is the slot number. A slot starts on the
// table's resolver and is resolved on its first call into the implementing method's environment (one
// method in the slot) or a sorted dispatch table (several), built from the class's interfaces or copied
// down from a base table.
#include <bit>
#include <typeinfo>
#include <vector>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname_table.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/execution_manager.h"
#include "vm/exec/execution_manager_internal.h"

namespace korvex {

namespace {

constexpr uint32_t kRecordFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;

using Pair = InterfaceDispatchTable::Pair;

bool verifyOnly(AvmCore* core) {
  return core->options().verifyOnly != 0;
}

int slotOf(AvmCore* core, uint64_t id) {
  return verifyOnly(core) ? 0 : int(id % VTable::kInterfaceSlots);
}

bool isResolver(const QZgc::GCObject* target) {
  return target && typeid(*target) == typeid(InterfaceResolver);
}

bool isDispatchTable(const QZgc::GCObject* target) {
  return target && typeid(*target) == typeid(InterfaceDispatchTable);
}

// Shell sort by id over Tokuda's gaps (ceil((9^k - 4^k) / (5 * 4^(k-1)))), the largest below the count
// first.
void sortPairs(std::vector<Pair>& pairs) {
  std::vector<size_t> gaps;
  double nine = 9, four = 4;
  for (int k = 1;; k++, nine *= 9, four *= 4) {
    double g = (nine - four) / (5 * four / 4);
    size_t gap = size_t(g);
    if (double(gap) < g) gap++;
    if (gap >= pairs.size()) break;
    gaps.push_back(gap);
  }
  for (size_t k = gaps.size(); k-- > 0;) {
    size_t gap = gaps[k];
    for (size_t i = gap; i < pairs.size(); i++) {
      Pair p = pairs[i];
      size_t j = i;
      for (; j >= gap && pairs[j - gap].id > p.id; j -= gap) pairs[j] = pairs[j - gap];
      pairs[j] = p;
    }
  }
}

// The (interface method id, implementing method index) pairs of the class's own interfaces that fall into
// slot.
std::vector<Pair> collectInterfaceEntries(VTable* vtable, int slot) {
  std::vector<Pair> pairs;
  Traits* t = vtable->traits();
  if (!(t->flags() & kTraitsHasInterfaces)) return pairs;
  AvmCore* core = t->core();
  Toplevel* toplevel = vtable->toplevel();
  TraitsBindings* own = t->getTraitsBindings(toplevel);
  auto add = [&](MethodInfo* im, Binding classBinding, uint32_t offset) {
    if (!im) return;
    uint64_t id = interfaceMethodId(core, im);
    if (slotOf(core, id) != slot) return;
    if (!classBinding || classBinding == kBindingAmbiguous) return;
    pairs.push_back({id, bindingId(classBinding) + offset});
  };
  for (Traits** p = t->extraSupertypes(); p && *p; p++) {
    Traits* itf = *p;
    if (!itf->isInterface()) continue;
    TraitsBindings* itb = itf->getTraitsBindings(toplevel);
    MultinameBindingTable* table = itb->table();
    if (!table) continue;
    for (uint32_t i = table->nextIndex(0); i; i = table->nextIndex(i)) {
      const MultinameQuad& q = table->at(i - 1);
      Binding b = q.value;
      if (b == kBindingAmbiguous) continue;
      BindingKind kind = bindingKind(b);
      bool getter = kind == kBindMethod || kind == kBindGet || kind == kBindGetSet;
      bool setter = kind == kBindSet || kind == kBindGetSet;
      if (!getter && !setter) continue;
      Binding classBinding = own->findBinding(q.name, q.ns);
      if (getter && bindingId(b) < itb->methodCount()) add(itb->method(bindingId(b)), classBinding, 0);
      if (setter && bindingId(b) + 1 < itb->methodCount())
        add(itb->method(bindingId(b) + 1), classBinding, 1);
    }
  }
  return pairs;
}

// The slot's target from the class's own interfaces, or null.
QZgc::GCObject* buildSlot(VTable* vtable, int slot) {
  std::vector<Pair> pairs = collectInterfaceEntries(vtable, slot);
  if (pairs.empty()) return nullptr;
  if (pairs.size() == 1) {
    if (pairs[0].methodIndex >= vtable->methodCount()) return nullptr;
    return vtable->method(pairs[0].methodIndex);
  }
  sortPairs(pairs);
  return InterfaceDispatchTable::create(QZgc::gcOf(vtable), pairs.data(), uint32_t(pairs.size()));
}

// A base table's target as the derived table answers it: a base method environment becomes the derived
// table's environment at the same index (an override); a dispatch table holds indices and stays.
QZgc::GCObject* translate(QZgc::GCObject* target, VTable* from, VTable* to) {
  if (isDispatchTable(target)) return target;
  for (uint32_t i = 0; i < from->methodCount(); i++)
    if (from->method(i) == target) return i < to->methodCount() ? to->method(i) : target;
  return target;
}

}  // namespace

InterfaceResolver* InterfaceResolver::create(VTable* vtable) {
  auto* r = new (QZgc::gcOf(vtable)->alloc(sizeof(InterfaceResolver), kRecordFlags)) InterfaceResolver();
  r->vtable_ = vtable;
  return r;
}

bool InterfaceResolver::gcTrace(QZgc::GC* gc, size_t) {
  vtable_.trace(gc);
  return false;
}

InterfaceDispatchTable* InterfaceDispatchTable::create(QZgc::GC* gc, const Pair* pairs, uint32_t count) {
  auto* t = new (gc->alloc(sizeof(InterfaceDispatchTable) + size_t(count) * sizeof(Pair),
                           QZgc::kZero | QZgc::kFinalize | QZgc::kExactlyTraced)) InterfaceDispatchTable();
  t->count_ = count;
  for (uint32_t i = 0; i < count; i++) t->pairs()[i] = pairs[i];
  return t;
}

uint32_t InterfaceDispatchTable::find(uint64_t id) const {
  uint32_t lo = 0, hi = count_;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (pairs()[mid].id < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return pairs()[lo < count_ ? lo : count_ - 1].methodIndex;
}

void ExecutionManager::initInterfaceDispatch(VTable* vtable) {
  InterfaceResolver* resolver = InterfaceResolver::create(vtable);
  for (int i = 0; i < VTable::kInterfaceSlots; i++) vtable->setInterfaceSlot(i, resolver);
}

uint64_t interfaceMethodId(AvmCore* core, const MethodInfo* interfaceMethod) {
  return verifyOnly(core) ? 0 : uint64_t(reinterpret_cast<uintptr_t>(interfaceMethod));
}

QZgc::GCObject* resolveInterfaceSlot(VTable* vtable, int slot) {
  QZgc::GCObject* target = buildSlot(vtable, slot);
  if (!target) {
    // Up the base tables to one whose slot is resolved or can be built, then down again.
    std::vector<VTable*> between;
    VTable* base = vtable->base();
    for (; base; base = base->base()) {
      QZgc::GCObject* s = base->interfaceSlot(slot);
      if (s && !isResolver(s)) {
        target = s;
        break;
      }
      if ((target = buildSlot(base, slot))) {
        base->setInterfaceSlot(slot, target);
        break;
      }
      between.push_back(base);
    }
    if (!target) return nullptr;
    VTable* from = base;
    for (auto it = between.rbegin(); it != between.rend(); ++it) {
      target = translate(target, from, *it);
      (*it)->setInterfaceSlot(slot, target);
      from = *it;
    }
    target = translate(target, from, vtable);
  }
  vtable->setInterfaceSlot(slot, target);
  return target;
}

MethodEnv* findInterfaceMethod(QZgc::GCObject* target, VTable* vtable, uint64_t id) {
  AvmCore* core = vtable->traits()->core();
  if (verifyOnly(core)) id = 0;
  if (!target || isResolver(target)) {
    target = resolveInterfaceSlot(vtable, slotOf(core, id));
    if (!target) return nullptr;
  }
  if (isDispatchTable(target)) {
    uint32_t index = static_cast<InterfaceDispatchTable*>(target)->find(id);
    return index < vtable->methodCount() ? vtable->method(index) : nullptr;
  }
  return static_cast<MethodEnv*>(target);
}

uint64_t callInterfaceMethod(VTable* vtable, uint64_t id, uint32_t argc, uint64_t* argv) {
  AvmCore* core = vtable->traits()->core();
  if (verifyOnly(core)) id = 0;
  MethodEnv* env = findInterfaceMethod(vtable->interfaceSlot(slotOf(core, id)), vtable, id);
  // The verifier admits only interface calls the receiver implements; anything else is corrupt code.
  if (!env) vtable->toplevel()->throwVerifyError(kCorruptABCError);
  if (exec_detail::returnsNumber(exec_detail::resolvedSignature(env)))
    return std::bit_cast<uint64_t>(callNativeEntryNumber(env, argc, argv));
  return callNativeEntry(env, argc, argv);
}

}  // namespace korvex
