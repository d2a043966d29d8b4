// CodeContext: what the host attaches to the code of one pool environment, and to the method frames of
// native code that calls back into scripts. It carries the compatibility flags of the content the code
// belongs to (by its content version), which the core answers as the running code's
// (AvmCore::currentCompatibilityFlags). The host derives its own context from it (the player keeps the
// running movie and its security context there); the VM only carries and traces it.
#pragma once

#include "vm/core/compatibility_flags.h"
#include "vm/gc/gc_object.h"

namespace QZgc {
class GC;
}  // namespace QZgc

namespace korvex {

class CodeContext : public QZgc::GCObject {
 public:
  // A context of no host: only the flags (a runner of test programs gives content a version this way).
  static CodeContext* create(QZgc::GC* gc, const CompatibilityFlags& compatibility);

  const CompatibilityFlags& compatibility() const { return compatibility_; }

 protected:
  explicit CodeContext(const CompatibilityFlags& compatibility) : compatibility_(compatibility) {}

 private:
  CompatibilityFlags compatibility_;
};

}  // namespace korvex
