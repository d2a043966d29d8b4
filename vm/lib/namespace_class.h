// The class object of the script class Namespace. Namespaces are records of the VM core, not script objects,
// so the class never makes instances of its own: construction converts its arguments into a namespace
// record and a call passes a namespace through unchanged.
#pragma once

#include <cstdint>

#include "vm/core/class_closure.h"

namespace korvex {

class NamespaceClass : public ClassClosure {
 public:
  // Registers itself with the toplevel and takes a plain prototype.
  explicit NamespaceClass(VTable* cvtable);
  // No argument: the public namespace; one: the namespace of the value; two: (prefix, uri) as strings,
  // where a non-empty prefix with an empty uri is TypeError 1098.
  Atom construct(int32_t argc, Atom* argv) override;
  // One namespace argument comes back as it is; anything else constructs.
  Atom call(int32_t argc, Atom* argv) override;
};

}  // namespace korvex
