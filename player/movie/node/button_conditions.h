// The condition action records of a DefineButton2 definition: after the 16-bit offset from the start of the
// action data to the first record (0: no records), each record holds its 16-bit size (0 for the last one),
// its 16-bit condition word and its actions. Every read stays inside the parser's data; a record that would
// run past the data, or a size from 1 to 3 (a record that would not move on), ends the walk.
#pragma once

#include <cstdint>
#include <functional>

#include "player/movie/swf/swf_bit_parser.h"

namespace coreplayer {

enum class ButtonWalk {
  kMatch,    // the visitor took a record
  kNoMatch,  // every record was seen, none taken
  kStop,     // the walk ended at a malformed record or offset
};

// One record: its condition word and where its actions lie (a position and a byte count inside the data).
struct ButtonConditionRecord {
  uint16_t conditions = 0;
  int32_t actionsAt = 0;
  int32_t actionsLength = 0;
};

// Walks the records from p's position (the offset word) to p's end; the visitor answers true to take a
// record, which ends the walk.
ButtonWalk walkButtonConditions(SwfBitParser* p,
                                const std::function<bool(const ButtonConditionRecord&)>& visit);

// The key number of a condition word: the upper seven bits of its second byte (0: no key).
constexpr int32_t buttonConditionKey(uint16_t conditions) {
  return (conditions >> 9) & 0x7F;
}

// The first record whose key number is above 0 and equals keyCode.
ButtonWalk findButtonKeyActions(SwfBitParser* p, int32_t keyCode, ButtonConditionRecord* out);

}  // namespace coreplayer
