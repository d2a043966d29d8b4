// CodeContext: what the host attaches to the code of one pool environment, and to the method frames of
// native code that calls back into scripts. The host derives its own context from it (the player keeps the
// running movie and its security context there); the VM only carries and traces it.
#pragma once

#include "vm/gc/gc_object.h"

namespace korvex {

class CodeContext : public QZgc::GCObject {};

}  // namespace korvex
