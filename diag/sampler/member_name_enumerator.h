// The sampler's member-name enumeration object: what getMemberNames answers. Walked with for-each it yields
// one QName for every name bound in an object's class, then in each base class in turn, in the order of
// each level's name table; a for-in walk ends it at once. It has no properties and no prototype, and its
// class description is private to the sampler (made once, kept in the VM's `korvex::Sampler`).
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class Sampler;
class Toplevel;
class Traits;
class TraitsBindings;
class VTable;
}  // namespace korvex

namespace diag {

class MemberNameEnumerator : public korvex::ScriptObject {
 public:
  // Over the bindings of the traits (built when the traits' weak cache is empty); none without traits.
  MemberNameEnumerator(korvex::VTable* vtable, korvex::Traits* traits);
  ~MemberNameEnumerator() override;

  // The next occupied entry of the current level's name table after `index` (entries count from 1), going
  // on with the first entry of the base level when a level runs out; 0 once the root level ran out.
  int32_t nextNameIndex(int32_t index) override;
  // A new QName of the entry's namespace and name (qualified).
  korvex::Atom nextValue(int32_t index) override;
  // Ends the walk: undefined.
  korvex::Atom nextName(int32_t index) override;

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // The private class description of these objects in the sampler, made on its first use.
  static korvex::VTable* classDescription(korvex::Sampler* sampler, korvex::Toplevel* toplevel);

 private:
  QZgc::GCMember<korvex::TraitsBindings> bindings_;  // null once the walk ended
};

}  // namespace diag
