// `InstanceDelegate`: the owner's interface of an endpoint's flows. Every flow keeps an owner of this type
// and an opaque owner context that each call passes back. The defaults do nothing and answer false.
#pragma once

#include <cstdint>

namespace rtmfp {

class ReceiveFlow;
class SendFlow;
class SocketAddress;

class InstanceDelegate {
 public:
  virtual ~InstanceDelegate() = default;

  // A new receive flow is offered; the owner accepts it (`ReceiveFlow::accept`) or it is rejected.
  virtual void onIncomingFlow(ReceiveFlow* flow) {}
  virtual void onFlowMessage(ReceiveFlow* flow, void* context, const uint8_t* bytes, uint32_t length,
                             uint64_t sequenceNumber, uint32_t fragmentCount) {}
  // All data delivered (abnormal false) or the session ended (abnormal true).
  virtual void onReceiveFlowClosed(ReceiveFlow* flow, void* context, bool abnormal) {}
  // True asks to be called again.
  virtual bool onFlowWritable(SendFlow* flow, void* context) { return false; }
  // The flow failed to open (code 0) or the far end reported a flow exception.
  virtual void onSendFlowClosed(SendFlow* flow, void* context, uint64_t code) {}
  virtual void onForeignHello(const uint8_t* epd, uint32_t epdLength, const uint8_t* tag, uint32_t tagLength,
                              const SocketAddress* sender, int32_t interfaceId) {}
  virtual void onStrayResponse(const uint8_t* tag, uint32_t tagLength, const SocketAddress* sender) {}
  virtual void onReceiveFlowMoved(ReceiveFlow* flow, void* context) {}
  virtual void onSendFlowMoved(SendFlow* flow, void* context) {}
};

}  // namespace rtmfp
