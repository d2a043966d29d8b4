// The player's C-string helpers (duplicateString and the rest) live in c_string.h; this name stays for the
// code that includes it.
#pragma once

#include "player/core/util/c_string.h"
