// Arbitrary bytes as a DefineButton2 definition's action data, walked for a key condition: the first byte is
// the key, the rest the data from the action offset on. The walk must end in a match, no match or a stop,
// with a matched record's actions inside the data.
#include <cstddef>
#include <cstdint>

#include "player/movie/node/button_conditions.h"
#include "player/movie/swf/swf_bit_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const int32_t key = data[0] & 0x7F;
  const int32_t length = int32_t(size - 1);
  coreplayer::SwfBitParser p;
  p.attach(data + 1, 0, length);
  coreplayer::ButtonConditionRecord record;
  const coreplayer::ButtonWalk walk = coreplayer::findButtonKeyActions(&p, key, &record);
  if (walk == coreplayer::ButtonWalk::kMatch) {
    if (record.actionsAt < 5 || record.actionsLength < 0 ||
        int64_t{record.actionsAt} + record.actionsLength > length)
      __builtin_trap();
    if (coreplayer::buttonConditionKey(record.conditions) != key || key == 0) __builtin_trap();
  }
  return 0;
}
