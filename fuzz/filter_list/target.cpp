// Filter lists arrive in placement records: a count, then an identifier and a record per filter. Any bytes
// must read into a list without faults, and the list must copy, compare and grow bounds safely.
#include <cstddef>
#include <cstdint>

#include "player/movie/swf/swf_bit_parser.h"
#include "render/soft/filter_core.h"

using namespace coreplayer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  SwfBitParser p;
  p.attach(data, 0, int32_t(size));
  FilterList list;
  int32_t end = list.readSwf(p);
  if (end < 0 || end > int32_t(size)) __builtin_trap();
  FilterList copy;
  copy.assign(list);
  // A NaN parameter may make a filter unequal to its clone; the copy must still hold every filter.
  (void)copy.equals(list);
  if (copy.count != list.count) __builtin_trap();
  const SRECT content{0, 12, 0, 9};
  SRECT grown = content;
  for (BitmapFilterCore* f = list.head; f; f = f->next) {
    if (!f->growBounds(content, grown, &grown, 1, {})) break;
  }
  return 0;
}
