// Fuzzes the checks of uploaded 3D programs: each input is split into a vertex and a fragment program (the
// first two bytes give the vertex program's length) and the pair is validated at every validation profile.
// A pair that passes is then written as GLSL in both dialects and translated and measured for the native
// limits. Every run must end in acceptance or in
// one of the listed error ids, never a crash, a hang or unbounded memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/stage3d/agal_summary.h"
#include "render/stage3d/agal_validator.h"
#include "render/stage3d/d3d9_limit_translator.h"
#include "render/stage3d/glsl_shader_builder.h"
#include "tests/support/vm_core_env.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"

namespace {

// Every id the validator and the linkage check may record.
bool isListedId(int32_t id) {
  static const int32_t kRanges[][2] = {{3615, 3629}, {3630, 3635}, {3636, 3662}, {3664, 3668}, {3689, 3689},
                                       {3693, 3693}, {3696, 3696}, {3701, 3701}, {3703, 3703}, {3725, 3726},
                                       {3739, 3739}, {3741, 3742}, {3744, 3744}, {3748, 3752}, {3756, 3758},
                                       {3775, 3775}, {3786, 3786}, {3788, 3789}, {3803, 3805}};
  for (auto& r : kRanges)
    if (id >= r[0] && id <= r[1]) return true;
  return false;
}

struct World {
  tarro::support::VmWorld vm;
  void* keep[1] = {};
  QZgc::GCRoot root{vm.gc.get(), keep, sizeof keep};
  // Reports are deferred and never raised: the toplevel only makes them record.
  korvex::Toplevel* toplevel = nullptr;
  World() {
    toplevel = korvex::Toplevel::create(vm.core.get());
    keep[0] = toplevel;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World& w = *new World;
  if (size < 2 || size > 1 << 16) return 0;
  const size_t split = std::min<size_t>(size - 2, size_t(data[0] | (data[1] << 8)));
  std::vector<uint8_t> vertex(data + 2, data + 2 + split);
  std::vector<uint8_t> fragment(data + 2 + split, data + size);
  for (uint32_t profile = 0; profile <= 5; profile++) {
    coreplayer::AgalErrorReport report;
    report.context = w.toplevel;
    report.defer = true;
    coreplayer::AgalProgramPair pair;
    bool ok = coreplayer::validateProgramPair(pair, fragment.data(), fragment.size(), vertex.data(),
                                              vertex.size(), profile, report);
    if (ok != (report.errorId == 0)) std::abort();
    if (!ok) {
      if (!isListedId(report.errorId)) std::abort();
      continue;
    }
    // The later stages of an upload: GLSL in both dialects (no GL context: the text only), then the native
    // limits of the two lowest profiles.
    for (int32_t dialect : {2, 3}) {
      coreplayer::AgalProgramPair copy = pair;
      coreplayer::GlslShaderBuilder builder;
      builder.translateAgal(0, vertex.data(), vertex.size(), &copy.vertex, nullptr, nullptr, false, dialect);
      builder.translateAgal(1, fragment.data(), fragment.size(), &copy.fragment, nullptr, nullptr,
                            profile == 5, dialect);
    }
    for (bool shaderModel2 : {true, false}) {
      coreplayer::AgalProgramPair copy = pair;
      coreplayer::D3d9LimitTranslator translator(shaderModel2, false);
      for (int32_t type : {0, 1}) {
        const std::vector<uint8_t>& program = type ? fragment : vertex;
        if (!translator.translate(type, program.data(), program.size(), type ? copy.fragment : copy.vertex))
          break;
        coreplayer::AgalErrorReport limits;
        limits.context = w.toplevel;
        limits.defer = true;
        if (!translator.counts().check(limits, type == 0) && (limits.errorId < 3715 || limits.errorId > 3721))
          std::abort();
      }
    }
  }
  return 0;
}
