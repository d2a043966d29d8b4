// Reading and writing index lists.
#include "net/p2p/rtmfp/index_list.h"

#include "net/p2p/rtmfp/byte_buffer.h"
#include "net/p2p/rtmfp/range_set.h"

namespace rtmfp {

bool readIndexList(const uint8_t* data, const uint8_t* end, RangeSet* out) {
  if (!data || !out || data >= end) return false;
  uint64_t first = 0;
  int n = decodeVlu(data, &first, end);
  if (n <= 0) return false;
  data += n;
  if (data == end) return out->addRange(first, first);
  while (data < end) {
    uint64_t span = 0;
    n = decodeVlu(data, &span, end);
    if (n <= 0 || span > UINT64_MAX - first) return false;
    const uint64_t last = first + span;
    if (!out->addRange(first, last)) return false;
    data += n;
    if (data == end) break;
    uint64_t gap = 0;
    n = decodeVlu(data, &gap, end);
    // The next first is last + (gap + 1) + 1.
    if (n <= 0 || gap > UINT64_MAX - 2 || last > UINT64_MAX - 2 - gap) return false;
    first = last + gap + 2;
    data += n;
  }
  return true;
}

bool appendIndexRange(uint64_t first, uint64_t last, ByteBuffer* out) {
  if (!out || last < first || !appendVlu(first, out)) return false;
  return last == first || appendVlu(last - first, out);
}

bool appendIndexList(const RangeSet& set, ByteBuffer* out) {
  if (!out || set.isEmpty()) return false;
  struct Writer {
    ByteBuffer* out;
    bool started = false;
    uint64_t previous = 0;
  } writer{out};
  const Range* first = set.firstRange();
  if (set.rangeCount() == 1 && first->low == first->high) return appendVlu(first->low, out);
  if (!appendVlu(first->low, out)) return false;
  return set.forEachRange(
      [](uint64_t low, uint64_t high, void* data) {
        auto* w = static_cast<Writer*>(data);
        if (w->started && !appendVlu(low - w->previous - 2, w->out)) return false;
        w->started = true;
        w->previous = high;
        return appendVlu(high - low, w->out);
      },
      &writer);
}

}  // namespace rtmfp
