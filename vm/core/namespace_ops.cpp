// Bytecode kinds, prefix test, enumeration and text of namespaces.
#include "vm/core/namespace_ops.h"

#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace korvex {

int32_t namespaceKindOfBytecodeKind(uint8_t b) {
  static const NamespaceKind kTail[4] = {kPackageInternalNamespace, kProtectedNamespace, kExplicitNamespace,
                                         kStaticProtectedNamespace};
  switch (b) {
    case 0x08:
    case 0x16:
      return kPublicNamespace;
    case 0x05:
      return kPrivateNamespace;
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
      return kTail[b - 0x17];
    default:
      return -1;
  }
}

bool namespaceHasPrefix(const Namespace* ns) {
  Atom p = ns->prefix();
  if (!isString(p)) return false;
  const String* s = reinterpret_cast<const String*>(atomPointer(p));
  return s->isInterned() && s->length() > 0;
}

Atom namespaceNameAt(AvmCore* core, int32_t index) {
  if (index == 1) return core->constant(ConstantString::uri)->toAtom();
  if (index == 2) return core->constant(ConstantString::prefix)->toAtom();
  return kNullStringAtom;
}

Atom namespaceValueAt(const Namespace* ns, int32_t index) {
  if (index == 1) return ns->uri() ? ns->uri()->toAtom() : kNullStringAtom;
  if (index == 2) return ns->prefix();
  return kUndefinedAtom;
}

void printNamespace(std::string& out, const Namespace* ns) {
  if (!ns) {
    out += "null";
    return;
  }
  if (!ns->uri()) return;
  StringUtf8Buffer b(ns->uri());
  out.append(b.c_str(), static_cast<size_t>(b.length()));
}

void printNamespaceSet(std::string& out, const NamespaceSet* set) {
  out += '{';
  for (uint32_t i = 0; i < set->count(); i++) {
    if (i) out += ',';
    const Namespace* ns = set->at(i);
    if (ns && ns->isPublic())
      out += "public";
    else
      printNamespace(out, ns);
  }
  out += '}';
}

Atom constructNamespace(AvmCore* core, int32_t argc, const Atom* argv) {
  if (argc <= 0) return core->newNamespace(core->emptyString()->toAtom(), kPublicNamespace)->toAtom();
  if (argc == 1) return core->newNamespace(argv[1], kPublicNamespace)->toAtom();
  Namespace* ns = core->newNamespaceWithPrefix(argv[1], argv[2], kPublicNamespace);
  if (!ns) core->throwErrorOfClass(kTypeErrorClass, 1098, core->atomToString(argv[1]));
  return ns->toAtom();
}

Atom callNamespace(AvmCore* core, int32_t argc, const Atom* argv) {
  if (argc == 1 && isNamespace(argv[1])) return argv[1];
  return constructNamespace(core, argc, argv);
}

}  // namespace korvex
