// The option bits of a stream, pinned in one place. The pipeline reads them by their effect; this platform
// has no self-rendering decoder, so the bits that choose one stay clear.
#pragma once

#include <cstdint>

namespace coreplayer {

enum StreamOption : uint32_t {
  // Prefer the self-rendering decoder and the platform plane (never set here: there is no such decoder).
  kOptionSelfRendering = 1u << 0,
  // A stage display may hold its frame while the decoder is behind (never set here, for the same reason).
  kOptionStageHoldsFrame = 1u << 1,
  // Set when the connection is detached.
  kOptionDetached = 1u << 2,
  // Keep the resync time of peer-to-peer streams (clear: there is no peer-to-peer transport here).
  kOptionKeepPeerResync = 1u << 3,
  // Pause, suspend and video suspend may release the decoder.
  kOptionPauseReleasesDecoder = 1u << 4,
  // A live source (clear; tests set it to check what it changes).
  kOptionLiveSource = 1u << 5,
  // The replay cache is on; every stream reset sets it.
  kOptionReplayCache = 1u << 7,
};

// What a new stream and every reset start with.
inline constexpr uint32_t kDefaultStreamOptions = kOptionPauseReleasesDecoder | kOptionReplayCache;

}  // namespace coreplayer
