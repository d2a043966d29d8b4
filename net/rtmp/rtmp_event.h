// RtmpEvent: what the receiver tells the connection I/O object and the sender (rtmp_protocol.h's EngineEvent
// numbers): the S0 version, the S1 and S2 blocks, acknowledgements to send and received, window sizes, peer
// bandwidth and user control messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "net/rtmp/rtmp_message.h"

namespace coreplayer {

struct RtmpEvent {
  int32_t number = 0;
  // Events 2, 5 and 9: the control message, borrowed for the call.
  const RtmpMessage* message = nullptr;
  // Event 1: the acknowledgement to send; the handler takes it.
  std::unique_ptr<RtmpMessage> ownedMessage;
  // Events 7 and 8: the 1536-byte S1 or S2 block, borrowed for the call.
  const uint8_t* block = nullptr;
  // Event 6: the version (S0 read as a signed byte); 7: the elapsed milliseconds; 10: the new window.
  int64_t value = 0;
};

using RtmpEventCallback = std::function<void(RtmpEvent&)>;

}  // namespace coreplayer
