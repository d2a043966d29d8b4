// The owned, growing byte block of a movie. A header may claim up to 2 GB; the block is never sized from that
// claim. It starts small and grows geometrically (doubling) as bytes arrive, never beyond the claimed total
// nor the configured cap. The block is shared with every parser of the movie, so a growth that moves the
// bytes is seen by all of them at once; nothing may keep a raw pointer into a movie buffer across a chunk
// (definitions and labels keep positions).
#pragma once

#include <cstdint>

#include "player/movie/swf/swf_data_ref.h"

namespace host {
class CriticalSection;
}  // namespace host

namespace coreplayer {

// Spare zero bytes beyond the capacity of every owned movie buffer.
constexpr int64_t kMovieBufferSpare = 17;

// A new owned block with `capacity` bytes (plus the spare), length 0, one reference; null when the memory
// cannot be had. The accountant is told of the capacity.
SwfDataRef* createMovieBuffer(int64_t capacity, QZgc::GC* accountant);

// Makes room for `needed` bytes: a capacity of at least `needed`, doubled from the current one and at most
// `limit`. False (block unchanged) when `needed` exceeds `limit` or the memory cannot be had.
// `readers` (may be null) is the lock of the threads that read the block while it grows (the sound
// mixer's device thread plays event sounds straight from it): the block moves to its new bytes and the old
// ones are freed while it is held, so a reader sees either the old bytes or the new, never freed ones.
bool growMovieBuffer(SwfDataRef* block, int64_t needed, int64_t limit,
                     host::CriticalSection* readers = nullptr);

// Growth to exactly `capacity` (data mode sizes its buffer from the chunks it holds).
bool resizeMovieBuffer(SwfDataRef* block, int64_t capacity, host::CriticalSection* readers = nullptr);

inline uint8_t* movieBytes(SwfDataRef* block) {
  return const_cast<uint8_t*>(block->data);
}

}  // namespace coreplayer
