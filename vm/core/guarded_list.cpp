// The fatal stops of the guarded lists (the lists themselves are templates in the header).
#include "vm/core/guarded_list.h"

namespace korvex {

// A trap rather than abort(): no handler, no atexit work, no flush runs over memory that was overwritten.
void fatalListCorruption() {
  __builtin_trap();
}

void fatalGCListCorruption() {
  __builtin_trap();
}

}  // namespace korvex
