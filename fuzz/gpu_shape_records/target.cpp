// Shape records as the GPU vector path reads them. The first byte picks the form (bits 0-1: a shape, glyph
// records, DefineMorphShape or DefineMorphShape2; bits 2-3: the shape tag's version less one, 4 reading
// extended line styles; bit 4: wide arithmetic; bit 5: the non-zero rule; bits 6-7: the flattening
// tolerance); the rest is the tag body after the character id and bounds (for a morph shape, from its
// offset field on). The reader builds the container (or glyph); every part is flattened (a morph part at two
// ratios), its fills triangulated and its strokes indexed thin and wide. Whatever the bytes: "no shape" or a
// shape whose every index names one of its vertices, never more vertices than 16-bit indices can name, no
// crash and no hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/gl/vector/gpu_shape_reader.h"

namespace {

using namespace coreplayer;

void checkIndices(const GPUShape& shape, const std::vector<uint16_t>& indices) {
  for (uint16_t i : indices)
    if (i >= shape.positions().size()) abort();
}

void exercise(GPUShape& shape, int32_t tolerance2) {
  if (!shape.flatten(tolerance2)) return;
  if (shape.positions().size() > kGPUMaxVertices) abort();
  for (const auto& group : shape.fillGroups()) {
    group->triangulate();
    checkIndices(shape, group->triangles());
  }
  for (const auto& group : shape.lineGroups()) {
    if (!group) continue;
    GPULineStyle fallback;
    fallback.width = 200;
    const GPULineStyle* style = shape.lineStyle(group->styleIndex());
    if (!style) style = &fallback;
    group->buildIndices(*style, true, true, float(tolerance2));
    checkIndices(shape, group->thinIndices());
    group->buildIndices(*style, true, false, float(tolerance2));
    checkIndices(shape, group->wideIndices());
    const float m[6] = {0.05f, 0, 0, 0.05f, 0, 0}, inverse[6] = {20, 0, 0, 20, 0, 0};
    GPUStrokeScratch scratch;
    group->buildTransformDependent(*style, m, inverse, scratch, 0.05f);
    for (uint16_t i : scratch.indices)
      if (i >= scratch.positions.size()) abort();
  }
  if (shape.positions().size() > kGPUMaxVertices) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const int form = mode & 3;
  const int32_t version = ((mode >> 2) & 3) + 1;
  const bool wide = mode & 16, nonZero = mode & 32;
  const int32_t tolerance2 = 1 + (mode >> 6) * 60;
  SwfBitParser parser;
  parser.attach(data + 1, 0, int32_t(size - 1));
  GPUShapeBuilder builder;
  GPUShapeReader reader;
  GPUShapeSource source{&parser, version, nonZero, false, 10};
  if (form == 1) {
    std::unique_ptr<GPUShape> shape = reader.readGlyph(builder, parser, wide);
    if (shape) exercise(*shape, tolerance2);
  } else if (form == 0) {
    std::unique_ptr<GPUShapeGroup> group = reader.readShape(builder, source, version == 4, wide);
    if (group)
      for (const auto& part : group->parts()) exercise(*part, tolerance2);
  } else {
    GPUPathRecorder recorder(&builder);
    std::unique_ptr<GPUMorphShapeGroup> group = reader.readMorphShape(recorder, source, form == 3, wide);
    if (!group) return 0;
    for (const auto& part : group->parts())
      for (float ratio : {0.0f, 0.375f}) {
        if (!part->ensureShape(ratio)) abort();
        exercise(*part->currentShape(), tolerance2);
      }
  }
  return 0;
}
