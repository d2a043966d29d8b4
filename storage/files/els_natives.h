// The encrypted local store's answers that do not need a store: the API version of a SWF version and
// whether the platform store serves it.
#pragma once

#include <cstdint>

namespace coreplayer {

// SWF 9 and below give 1, 10 gives 9, 11 gives 11 and each further version 2 more, up to 75 for 43; 44 and
// later give 77.
int32_t apiVersionOfSwf(int32_t swfVersion);
// True above API version 14.
bool encryptedLocalStoreSupported(int32_t apiVersion);

}  // namespace coreplayer
