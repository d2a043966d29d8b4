// Whether the processor has the 256-bit integer vector instructions the wide variants of the pixel loops are
// compiled for (functions marked target("avx2")); decided once at start-up. The variants compute every
// value as the plain loops do, only several pixels or lines at a time.
#pragma once

namespace coreplayer {

bool hasWideVectors();

}  // namespace coreplayer
