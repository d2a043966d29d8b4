// What a generated fallback of a declared but unwritten member raises.
#include <stdexcept>
#include <string>

#include "vm/core/avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/core/native_tables.h"

namespace korvex {

void raiseNotImplemented(const char* member) {
  // A script Error 1001 ("The method %1 is not implemented.") on a running core; outside one (tools and
  // table checks) a plain C++ error with the same name.
  if (AvmCore* core = AvmCore::currentCore())
    core->throwErrorOfClass(kErrorClass, 1001, core->newStringUTF8Cstr(member));
  throw std::logic_error(std::string("not implemented: ") + member);
}

}  // namespace korvex
