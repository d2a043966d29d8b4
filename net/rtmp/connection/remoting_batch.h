// Remoting over HTTP: a connection to a gateway URL (an http or https connect URL) sends its calls as AMF
// packets in POST requests. `RemotingBatch` collects the calls and headers of one frame; the frame pass
// posts it as one packet (`flush`) through the player's URL request queue, a fresh batch takes the next
// calls (with the same headers), and the posted batch waits for its reply, which it parses and delivers:
// headers as calls of a client method of that name, messages to the responder their response number names
// or to the client. `ScriptRemotingBatch` is the flavour of a connection bound to a script owner (script
// Responders and the script client); the plain one delivers to legacy objects.
//
// The request's target object is a `RemotingReceiver`: it makes the request's loader (the platform URL
// stream, "Content-Type: application/x-amf") when the player's checks allowed the load, hears the checks'
// refusal, and hands the reply's bytes, its end and an HTTP failure to its batch. A batch whose receiver is
// released (the reply or failure was handled, or the player dropped the request) while the batch is still
// in its connection's list goes with it. A reply above kMaxReplyBytes fails the call. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "legacy/object/script_atom.h"
#include "player/core/player/url_request.h"

namespace coreplayer {

class CorePlayer;
class NetConnection;
class RemotingBatch;

// The request flags of a remoting POST (the remoting flag among them).
inline constexpr uint32_t kRemotingRequestFlags = 642;
// The largest reply a batch reads.
inline constexpr size_t kMaxReplyBytes = 16u << 20;

class RemotingReceiver final : public UrlTargetObject {
 public:
  explicit RemotingReceiver(RemotingBatch* batch) : batch_(batch) {}
  ~RemotingReceiver() override;
  bool isDataObject() const override { return true; }
  StreamLoader* createLoader(CorePlayer& player, const StreamLoadRequest& request) override;
  void refused() override;
  RemotingBatch* batch() const { return batch_; }
  // The batch goes first (or keeps living without this receiver).
  void forgetBatch() { batch_ = nullptr; }
  // The request's outcome (a reply, a failure, a refusal) reached the batch.
  bool answered = false;

 private:
  RemotingBatch* batch_;
};

class RemotingBatch {
 public:
  RemotingBatch(NetConnection& connection, std::string gatewayUrl);
  virtual ~RemotingBatch();
  RemotingBatch(const RemotingBatch&) = delete;
  RemotingBatch& operator=(const RemotingBatch&) = delete;

  // A message: the target (the method), the response ("/" and the responder number, or "/"), the body (one
  // encoded value). Ignored without a target or once closed; a target or response too long for its u16
  // length, or a 65 536th message, is dropped rather than written wrong.
  void addMessage(const std::string& target, const std::string& response, const uint8_t* body,
                  uint32_t length);
  // With a value, replaces the header of that name (letter case aside) or appends it; without one, removes
  // it. Ignored for an empty name or once closed.
  void setHeader(const std::string& name, bool mustUnderstand, const uint8_t* value, uint32_t length);
  void copyHeadersFrom(const RemotingBatch& other) { headers_ = other.headers_; }
  // The packet of the headers and messages held now.
  std::vector<uint8_t> packet() const;
  // With messages: the packet is posted (its request queued) and the messages dropped; true when the queue
  // took it (the connection then opens a new batch). A refusal posts "NetConnection.Call.Failed".
  bool flush();
  // flush, a status of level "status" with an empty code, then closed.
  void close();

  // ---- the reply (the receiver's loader)
  void appendReply(const uint8_t* bytes, size_t n);
  // The reply has ended: it is processed and dropped; true when that destroyed the batch.
  bool replyComplete();
  // The request failed with the HTTP status (0 or less: none).
  void replyFailed(int32_t httpStatus);
  // The player's checks refused the request.
  void requestRefused();
  // The receiver of a posted request was released; one whose request had no outcome lost its calls.
  void receiverReleased(RemotingReceiver* receiver);
  // The receiver of a posted request as its loader keeps it; null for a receiver of no request of this
  // batch.
  std::shared_ptr<RemotingReceiver> receiverHandle(const RemotingReceiver* receiver);

  // Parses and delivers a reply; true when the batch was destroyed (closed, with no request left).
  bool processReply(const uint8_t* bytes, size_t n);

  // Through the connection: the legacy object's onStatus (an error no handler took goes to System's), or
  // the script owner's "netStatus" event.
  void postStatus(const char* level, const char* code, const char* description, const char* details);
  // Delivers a header (isBody false) or message value; whether a handler ran.
  virtual bool deliverMessage(const std::string& name, ScriptAtom value, bool isBody, bool mustUnderstand);

  NetConnection& connection() const { return connection_; }
  const std::string& gatewayUrl() const { return gatewayUrl_; }
  uint16_t messageCount() const { return messageCount_; }
  uint16_t version() const { return version_; }
  int32_t pendingRequests() const { return pendingRequests_; }
  bool closed() const { return closed_; }

 protected:
  // Records a responder number met in the reply (removed from the connection's table afterwards).
  void noteHandled(int32_t number);
  CorePlayer* player_;

 private:
  struct Header {
    std::string name;
    std::vector<uint8_t> rest;  // must-understand byte, u32 length, value
  };
  // Bytes used, or -1 (the parse ends).
  int32_t readHeader(const uint8_t* at, int32_t remaining);
  int32_t readMessage(const uint8_t* at, int32_t remaining);
  void detachReceiver();

  NetConnection& connection_;
  std::string gatewayUrl_;
  std::vector<Header> headers_;
  std::vector<uint8_t> messages_;
  uint16_t messageCount_ = 0;
  uint16_t version_ = 0;
  std::vector<int32_t> handledIds_;
  std::vector<uint8_t> reply_;
  bool replyTooLarge_ = false;
  int32_t pendingRequests_ = 0;
  bool closed_ = false;
  std::vector<std::weak_ptr<RemotingReceiver>> receivers_;
};

// The batch of a connection bound to a script owner: replies reach script Responders (by their number) and
// the script client; a must-understand header always counts as handled.
class ScriptRemotingBatch final : public RemotingBatch {
 public:
  using RemotingBatch::RemotingBatch;
  bool deliverMessage(const std::string& name, ScriptAtom value, bool isBody, bool mustUnderstand) override;
};

// A new batch of the connection's flavour.
std::unique_ptr<RemotingBatch> createRemotingBatch(NetConnection& connection, const std::string& gatewayUrl);

}  // namespace coreplayer
