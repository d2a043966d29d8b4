// LocalConnectionManager: one player's side of the local-connection segment in one transport scope (the
// global and the per-user one). It keeps the player's listeners (their names registered in the segment's
// table) and its outgoing messages, and in the player's idle work drops listeners whose objects are gone,
// expires a message nobody picked up, takes the pending message when one of its listeners is the target,
// and posts the head of its outgoing queue, telling the sender through onStatus whether it was posted.
//
// The segment protocol (layout, bounded scans, table matching, posting) is LocalConnectionSegment's; the
// listener records are player/core/net's receivers, the senders and the receivers' objects are reached
// through narrow faces, so nothing here depends on the script natives.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/core/net/local_connection_receiver.h"
#include "player/core/net/local_connection_segment.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

class SecurityContextTable;

// What receiving a message gave the player: a local-security report, shown as the prompt of the security
// layer with its two texts, its local flag and its two versions.
struct LocalConnectionDelivery {
  bool securityReport = false;
  std::string accessorText;
  std::string targetText;
  bool targetIsLocal = false;
  int32_t accessorVersion = 0;
  int32_t targetVersion = 0;
};

// The sending object of an outgoing message.
class LocalConnectionSender {
 public:
  virtual ~LocalConnectionSender() = default;
  // The sender's sandbox (the lookup kind of the target's table entry: 0 remote, 1 local-with-file, 2
  // local-with-network, 3 local-trusted, ...) and its movie's version.
  virtual int32_t sandboxType() = 0;
  virtual int32_t movieVersion() = 0;
  // onStatus with an object whose "level" is "status" (posted) or "error"; nothing once the object is gone.
  virtual void reportStatus(bool posted) = 0;
};

// What the manager asks of its player.
class LocalConnectionHost {
 public:
  virtual ~LocalConnectionHost() = default;
  // A collection to free names that dead listeners still hold: the zero-count table's reap, or a full one.
  virtual void collect(bool full) = 0;
  virtual void showLocalSecurityPrompt(const LocalConnectionDelivery& report) = 0;
  // The player's security contexts (null: none to clear); a connect runs with no current context, so that
  // what its collections finalise runs in none.
  virtual SecurityContextTable* securityContexts() { return nullptr; }
};

class LocalConnectionManager : public QZgc::GCRoot {
 public:
  static constexpr uint32_t kMaxMessage = LocalConnectionSegment::kMessageCapacity;

  // Over the transport (its lock, re-entrant on the player's thread) and its segment, neither owned; the
  // listeners' records belong to `gc`.
  LocalConnectionManager(QZgc::GC* gc, LocalConnectionPlatform* transport, LocalConnectionSegment* segment,
                         LocalConnectionHost* host);
  ~LocalConnectionManager() override;

  // Registers the listener's name in the segment and lists it: false when its object already listens, or
  // the name stays taken after a reap and a full collection. True without registering anything when the
  // segment's lock cannot be taken (callers rely on that answer; a trace line notes it). The manager takes
  // the record: one it does not list, and one that leaves the list (close, a gone object, closeAll, the
  // manager's end), is ended by its deleting destructor. It runs with no current security context.
  bool connect(LocalConnectionReceiver* listener);
  // Removes the object's listener and its table entry; whether an entry was removed.
  bool close(ScriptObject* owner);
  // At shutdown: every listener's entry leaves the table and the list empties.
  void closeAll();
  // The protocol version of the first table entry of the name that a sender of the sandbox may reach; 0
  // when none.
  int32_t listenerVersion(const char* name, int32_t senderSandbox);
  // Queues a message for the target's version: false (nothing queued) for one longer than 40960 bytes.
  bool queueMessage(std::unique_ptr<LocalConnectionSender> sender, int32_t targetVersion,
                    const uint8_t* bytes, uint32_t length);
  // The idle work (only when there are listeners or queued messages).
  void idle();

  size_t listenerCount() const;
  size_t queuedCount() const { return outgoing_.size(); }

  // Two words that the platform part may set, zero when the manager is made (nothing on this platform sets
  // them). While the first is set and the second is 1, the global manager is refused to script-VM content
  // (TypeError 3691, player_local_connections.h).
  uint32_t stateWords[2] = {0, 0};
  bool resourceLimitReached() const { return stateWords[0] != 0 && stateWords[1] == 1; }

 private:
  struct Outgoing {
    std::unique_ptr<LocalConnectionSender> sender;
    int32_t targetVersion = 0;
    std::vector<uint8_t> bytes;
  };

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  bool listens(ScriptObject* owner) const;
  bool registerName(LocalConnectionReceiver* listener);
  // Under the lock: listeners whose objects are gone leave the table and the list.
  void dropGoneListeners();
  // Under the lock: the pending message when one of ours is its target (the slot is then cleared).
  LocalConnectionReceiver* takeMessageForUs(std::vector<uint8_t>* out);
  void postHead();

  LocalConnectionPlatform* transport_;
  LocalConnectionSegment* segment_;
  LocalConnectionHost* host_;
  LocalConnectionReceiver* listeners_ = nullptr;  // newest first, linked through `next`; marked by gcTrace
  std::deque<Outgoing> outgoing_;
};

}  // namespace coreplayer
