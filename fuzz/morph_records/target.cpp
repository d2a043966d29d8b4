// Feeds arbitrary bytes to the morph shape reader: the first byte picks the options (the second line-style
// format, the ratio, the matrix), the rest is read as a morph shape's data (end-edge offset, morph styles,
// start and end records in step) until the end record or an error. Every read must stay inside the bytes (a
// private copy, so the sanitizer sees any read past them) and the loop must end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/movie/swf/morph_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace coreplayer;
  if (size < 1 || size > 1 << 16) return 0;
  uint8_t options = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  MATRIX m = options & 0x08 ? MATRIX::scaleFloat(-3.5f, 0.25f) : MATRIX::identity();
  int32_t ratio = (options >> 4) * 4369;  // 0 to 65535 in sixteen steps
  MorphShapeParser p(nullptr, nullptr, bytes.data(), static_cast<int32_t>(bytes.size()), m, ratio,
                     options & 0x01);
  if (p.readStyles()) {
    ShapeEdgeRecord e;
    // Each record of either shape takes at least six bits: the loop ends within the data.
    for (int records = 0; records < (1 << 20); records++) {
      int r = p.readShapeRecord(&e);
      if (r == ShapeParser::kEnd || p.failed()) break;
      if (r == ShapeParser::kEdge) (void)p.line(p.lineStyle), (void)p.fill(p.fill0), (void)p.fill(p.fill1);
    }
  }
  return 0;
}
