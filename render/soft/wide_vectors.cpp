#include "render/soft/wide_vectors.h"

namespace coreplayer {

namespace {

bool detectWideVectors() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

const bool kWideVectors = detectWideVectors();

}  // namespace

bool hasWideVectors() {
  return kWideVectors;
}

}  // namespace coreplayer
