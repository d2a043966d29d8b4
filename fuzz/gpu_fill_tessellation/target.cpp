// Outlines as the tessellator receives them: the first byte picks the fill rule, the wide flag and a
// tolerance; then every 25 bytes are one edge (a kind byte: bit 0 curve, bits 1-2 the fill side or both, and
// six little-endian 32-bit coordinates, taken whole or, by bit 3, as small values near the origin so that
// edges meet and cross). The edges are prepared, recorded, swept, flattened and triangulated. Whatever the
// bytes: no crash, no hang, no index at or past the vertex count and never more vertices than 16-bit indices
// can name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/gl/vector/gpu_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const bool evenOdd = mode & 1, wide = mode & 2;
  const int32_t tolerance2 = 1 + (mode >> 2) * 16;
  GPUShape shape;
  GPUFillGroup* fills[2] = {shape.fillGroupFor(1, evenOdd), shape.fillGroupFor(2, !evenOdd)};
  for (size_t at = 1; at + 25 <= size && at < 1 + 25 * 4096; at += 25) {
    const uint8_t kind = data[at];
    int32_t v[6];
    for (int i = 0; i < 6; ++i) {
      uint32_t u;
      std::memcpy(&u, data + at + 1 + 4 * i, 4);
      v[i] = (kind & 8) ? int32_t(u % 4001) - 2000 : int32_t(u);
    }
    GPUEdge e = (kind & 1) ? GPUEdge::curve(v[0], v[1], v[2], v[3], v[4], v[5])
                           : GPUEdge::line(v[0], v[1], v[4], v[5]);
    GPUFillGroup* fill0 = (kind & 2) ? fills[0] : nullptr;
    GPUFillGroup* fill1 = (kind & 4) ? fills[1] : fills[0];
    shape.addEdge(e, wide, fill0, fill1);
  }
  shape.finish();
  if (!shape.flatten(tolerance2)) return 0;
  if (shape.positions().size() > kGPUMaxVertices) abort();
  for (const auto& group : shape.fillGroups()) {
    group->triangulate();
    if (group->triangles().size() % 3 != 0) abort();
    for (uint16_t index : group->triangles())
      if (index >= shape.positions().size()) abort();
  }
  return 0;
}
