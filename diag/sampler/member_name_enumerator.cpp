// The member-name enumeration object over a traits' binding tables, level by level, and the sampler
// native that makes it.
#include "diag/sampler/member_name_enumerator.h"

#include "diag/sampler/private_class.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/multiname.h"
#include "vm/core/multiname_table.h"
#include "vm/core/sampler.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/qname_object.h"

namespace diag {

MemberNameEnumerator::MemberNameEnumerator(korvex::VTable* vtable, korvex::Traits* traits)
    : korvex::ScriptObject(vtable, nullptr) {
  if (traits) bindings_ = traits->getTraitsBindings(vtable->toplevel());
}

MemberNameEnumerator::~MemberNameEnumerator() {
  bindings_ = nullptr;
}

int32_t MemberNameEnumerator::nextNameIndex(int32_t index) {
  uint32_t at = index < 0 ? 0 : uint32_t(index);
  while (korvex::TraitsBindings* level = bindings_.get()) {
    if (uint32_t next = level->table() ? level->table()->nextIndex(at) : 0) return int32_t(next);
    // This level ran out: the base level's entries follow, from its first.
    bindings_ = level->base();
    at = 0;
  }
  return 0;
}

korvex::Atom MemberNameEnumerator::nextValue(int32_t index) {
  korvex::TraitsBindings* level = bindings_.get();
  korvex::MultinameBindingTable* table = level ? level->table() : nullptr;
  if (!table || index < 1 || uint32_t(index) > table->capacity()) return korvex::kUndefinedAtom;
  const korvex::MultinameQuad& entry = table->at(uint32_t(index) - 1);
  if (!entry.name) return korvex::kUndefinedAtom;
  const korvex::Multiname name(entry.ns, entry.name, true);
  return korvex::QNameClass::of(toplevel())->newQName(name)->toAtom();
}

korvex::Atom MemberNameEnumerator::nextName(int32_t) {
  bindings_ = nullptr;
  return korvex::kUndefinedAtom;
}

bool MemberNameEnumerator::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  bindings_.trace(gc);
  return false;
}

korvex::VTable* MemberNameEnumerator::classDescription(korvex::Sampler* sampler, korvex::Toplevel* toplevel) {
  if (korvex::VTable* made = sampler->memberEnumeratorVTable()) return made;
  korvex::VTable* vtable =
      makePrivateClassDescription(toplevel, "MemberNameEnumerator", sizeof(MemberNameEnumerator));
  sampler->setMemberEnumeratorVTable(vtable);
  return vtable;
}

}  // namespace diag

namespace scripts_platform::natives {

// Undefined without a sampler, and for a value that is no object; for a class object asked for instance
// names, its instances' traits.
korvex::Atom global_getMemberNames(korvex::ScriptObject* self, korvex::Atom o, bool instanceNames) {
  korvex::AvmCore* core = self->core();
  korvex::Sampler* sampler = core->sampler;
  if (!sampler || !korvex::isObject(o) || korvex::isNullOrUndefined(o)) return korvex::kUndefinedAtom;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(o));
  korvex::Traits* traits = object->traits();
  if (korvex::ClassClosure* cls = instanceNames ? object->asClassClosure() : nullptr)
    if (cls->ivtable() && cls->ivtable()->traits()) traits = cls->ivtable()->traits();
  korvex::Toplevel* toplevel = self->toplevel();
  korvex::VTable* vtable = diag::MemberNameEnumerator::classDescription(sampler, toplevel);
  return korvex::ScriptObject::createOf<diag::MemberNameEnumerator>(vtable, traits)->toAtom();
}

}  // namespace scripts_platform::natives
