// A compressed texture container: every target under both reader versions (0 and 1, the short form's two
// length widths), with the output limit of a 2048 x 2048 texture's pixels. Whatever the bytes, a decode
// either fails or yields an output no larger than the limit whose every level lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/host/threads/background_threads.h"
#include "render/stage3d/atf/atf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  static host::BackgroundThreadManager workers(4);
  constexpr uint64_t kLimit = 52 + uint64_t(2048) * 2048 * 4;
  for (uint8_t version : {uint8_t(0), uint8_t(1)}) {
    AtfReader reader(78, data, size, true, version, &workers);
    for (uint32_t target = 0; target <= 7; ++target) {
      if (!reader.decode(target, kLimit)) continue;
      const uint8_t* begin = reader.output();
      const uint64_t total = reader.outputSize();
      if (!begin || total > kLimit || total < 52) std::abort();
      for (uint32_t face = 0; face < 7; ++face)
        for (uint32_t level = 0; level < 14; ++level) {
          const uint8_t* p = reader.levelData(level, face);
          const bool exists = level < reader.levelCount() && face < reader.faceCount();
          if (exists != (p != nullptr)) std::abort();
          if (p && (p < begin + 52 || uint64_t(p - begin) + reader.levelSize(level) > total)) std::abort();
        }
    }
  }
  return 0;
}
