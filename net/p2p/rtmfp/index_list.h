// Index lists of object replication: which object indices a member has. A list is the VLU first index, alone
// for a single index; otherwise pairs follow: VLU (range length − 1), covering first to first + that value,
// then VLU (gap − 1), the next first being the previous last + gap + 1; the final gap may be absent.
#pragma once

#include <cstdint>

namespace rtmfp {

class ByteBuffer;
class RangeSet;

// Adds the list's indices to `out`; false (with what was read so far added) for a malformed VLU or indices
// past 2^64 − 1.
bool readIndexList(const uint8_t* data, const uint8_t* end, RangeSet* out);
// The set as a list; false for an empty set.
bool appendIndexList(const RangeSet& set, ByteBuffer* out);
// One range, first to last: the first index and, when there is more than one, VLU (last − first).
bool appendIndexRange(uint64_t first, uint64_t last, ByteBuffer* out);

}  // namespace rtmfp
