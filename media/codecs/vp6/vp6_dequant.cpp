// The VP6 dequantisation factors: both tables are rebuilt when the quantiser changes.
#include "media/codecs/vp6/vp6_context.h"
#include "media/codecs/vp6/vp6_tables.h"

namespace coreplayer::vcodec::vp6 {

void vp6SetQuantiser(VP6DecoderContext& c, int32_t quantiser) {
  if (quantiser == c.currentQuantiser) return;
  c.currentQuantiser = quantiser;
  for (int32_t i = 0; i < 64; i++) {
    const int16_t factor = int16_t(4 * (i == 0 ? kDcQuant[quantiser] : kAcQuant[quantiser]));
    c.lumaDequant[i] = c.chromaDequant[i] = factor;
  }
}

}  // namespace coreplayer::vcodec::vp6
