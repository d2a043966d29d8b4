// The native object behind a NetGroup's legacy twin: the group holder. It keeps the group's membership on
// its connection (the connection, the group specifier text, the handle the connection's group layer gave
// the join, the twin) and turns the group's status records into events. `NetGroupHolder` serves a purely
// legacy group (events to the twin's "onStatus"); `ScriptNetGroupHolder` serves a script NetGroup (events
// as "netStatus" on it, responder results to its Responders) and is the kind `create` makes.
//
// A holder is a root over its whole block (made with `new`, so the block is the allocator's), which keeps
// the twin it names reachable while it lives. It is bound while it has a connection; `release` announces
// "NetGroup.Connect.Closed" (with "group" naming the script NetGroup), leaves the group and unbinds. It goes
// (destroyed, unlinked from the connection, the twin's native pointer cleared) on close, with its
// connection, or with the twin. Main thread only: the glue's events for it are records that name it.
#pragma once

#include <cstdint>
#include <string>

#include "legacy/object/script_object.h"
#include "net/p2p/net_group_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "vm/core/atom.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_root.h"

namespace korvex {
class String;
}

namespace rtmfp {
class GroupHandle;
}

namespace coreplayer {

class CorePlayer;
class RtmfpConnection;

// The legacy object kind of a NetGroup twin with its holder.
inline constexpr uint8_t kObjectNetGroup = 41;

class NetGroupHolder : public QZgc::GCRoot, public NetConnectionGroup {
 public:
  NetGroupHolder(CorePlayer* player, NetConnection* connection);
  ~NetGroupHolder() override;

  // The holder of a legacy object, or null.
  static NetGroupHolder* of(ScriptObject* legacyGroup);
  // The holder becomes the twin's native object (kind NetGroup, a release hook that destroys the holder).
  void attach(ScriptObject* twin);
  // Bound: announces the group closed (unless the player is closing), leaves it, is taken off the
  // connection's list and unbinds (the twin keeps no native pointer). Nothing when unbound.
  void release();
  // Method 0: deferred while the holder delivers a status; otherwise the holder goes.
  void close();

  // A status for the group's listeners: the info object given, else one of the code, the level, the extra
  // names with their legacy values (null-terminated), the description and the details. Whether a handler
  // prevented it (false when it threw).
  virtual bool deliverStatus(const char* code, const char* level, const char* description,
                             const char* details, const ScriptAtom* info, const char* const* names,
                             const ScriptAtom* values);
  virtual NetGroupObject* scriptGroup() { return nullptr; }

  // The connection's peer-to-peer glue, or null.
  RtmfpConnection* glue() const;

  // ---- the connection's side
  void dispatchGroupStatus(const StatusRecord& record) override;
  ScriptAtom groupValue() override;
  void destroyForConnection() override;
  // The context the group joins with: the glue's events name the holder by it without touching it.
  void* joinContext() { return static_cast<NetConnectionGroup*>(this); }

  // The next construction fails after registering its root (tests of the failure path).
  static void failNextConstructionForTesting();

  NetConnection* connection = nullptr;  // null: unbound
  ScriptObject* legacyGroup = nullptr;
  CorePlayer* player = nullptr;
  std::string groupSpecifier;  // the target text of the constructor
  rtmfp::GroupHandle* groupHandle = nullptr;
  bool closeRequested = false;
  bool deliveringStatus = false;

 private:
  static void released(ScriptObject* object, uintptr_t nativeData);
};

class ScriptNetGroupHolder : public NetGroupHolder {
 public:
  // Null for a null script group.
  static ScriptNetGroupHolder* create(CorePlayer* player, NetConnection* connection, NetGroupObject* group);
  ~ScriptNetGroupHolder() override;

  // A non-cancelable "netStatus" event on the script group, the values converted to script values.
  bool deliverStatus(const char* code, const char* level, const char* description, const char* details,
                     const ScriptAtom* info, const char* const* names, const ScriptAtom* values) override;
  NetGroupObject* scriptGroup() override { return scriptGroup_; }
  // A legacy responder that wraps a script Responder gets the value: its result function on success, its
  // status function otherwise. False for any other legacy object (nothing is called).
  bool deliverResponderResult(bool success, ScriptObject* responder, const ScriptAtom* value);

 private:
  ScriptNetGroupHolder(CorePlayer* player, NetConnection* connection, NetGroupObject* group);
  QZgc::RCMember<NetGroupObject> scriptGroup_;
};

// Whether a text names a group (it starts with "G:", the letter in either case).
bool isGroupTarget(const std::string& text);

// The legacy dispatcher of class 2108.
void legacyNetGroupNative(NativeCallInfo& call);
// The constructor's construction step: the script group's holder bound to the twin and listed by the
// connection, then the join through the connection's glue, whose outcome the connection reports.
void constructNetGroup(CorePlayer* player, NetGroupObject* group, ScriptObject* twin,
                       NetConnection* connection, korvex::String* groupspec);

}  // namespace coreplayer
