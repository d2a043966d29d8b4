// The Namespace class object (see the header); the conversions themselves are the core's namespace
// operations.
#include "vm/lib/namespace_class.h"

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/namespace_ops.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace korvex {

NamespaceClass::NamespaceClass(VTable* cvtable) : ClassClosure(cvtable) {
  toplevel()->setNamespaceClass(this);
  createVanillaPrototype();
}

Atom NamespaceClass::construct(int32_t argc, Atom* argv) {
  if (argc < 2) return constructNamespace(core(), argc, argv);
  // The two-argument form raises its TypeError through the toplevel, so scripts catch a real TypeError
  // (the core alone can only throw the message text).
  AvmCore* c = core();
  Namespace* ns = c->newNamespaceWithPrefix(argv[1], argv[2], kPublicNamespace);
  if (!ns) toplevel()->throwTypeError(kIllegalPrefixForNoNamespaceError, c->atomToString(argv[1]));
  return ns->toAtom();
}

Atom NamespaceClass::call(int32_t argc, Atom* argv) {
  return argc == 1 && isNamespace(argv[1]) ? argv[1] : construct(argc, argv);
}

}  // namespace korvex
