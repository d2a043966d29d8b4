// The private class descriptions of the sampler's iteration objects.
#include "diag/sampler/private_class.h"

#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"

namespace diag {

korvex::VTable* makePrivateClassDescription(korvex::Toplevel* toplevel, const char* name,
                                            uint16_t instanceSize) {
  korvex::AvmCore* core = toplevel->core();
  korvex::Traits* traits = korvex::Traits::create(core->builtinPool(), nullptr, instanceSize, instanceSize,
                                                  korvex::Traits::kNoPosition, korvex::kRuntimeTraits);
  traits->setNames(core->findPublicNamespace(), core->internStringLatin1(name));
  traits->resolve(toplevel);
  return korvex::VTable::create(traits, nullptr, toplevel);
}

}  // namespace diag
