// The class description of the sampler's own iteration objects: no base, no traits record (so no names),
// final; nothing a script can name or extend. The caller keeps it in the VM's `korvex::Sampler`.
#pragma once

#include <cstdint>

namespace korvex {
class Toplevel;
class VTable;
}  // namespace korvex

namespace diag {

korvex::VTable* makePrivateClassDescription(korvex::Toplevel* toplevel, const char* name,
                                            uint16_t instanceSize);

}  // namespace diag
