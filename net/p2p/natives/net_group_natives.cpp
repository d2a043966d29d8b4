// The natives of vexil.net::NetGroup and the legacy NetGroup dispatcher (class 2108) behind its twin. The
// constructor checks the connection, makes the twin and its holder and joins (or reports the failure on the
// connection); every other operation reaches the connection's peer-to-peer glue through the twin's holder.
// Messages and replicated objects travel as the connection's values; a posting's id is the SHA-256 of those
// bytes in lowercase hexadecimal.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "legacy/natives/native_call.h"
#include "net/p2p/connection/net_group_operations.h"
#include "net/p2p/connection/rtmfp_connection.h"
#include "net/p2p/natives/net_group_holder.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/connection/net_connection.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/rtmp/natives/net_connection_object.h"
#include "platform/host/digest.h"
#include "platform/host/globals/admin_settings.h"
#include "platform/host/globals/ct_globals.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/current_context_scope.h"
#include "player/core/player/player_globals.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

enum Method : uint64_t {
  kClose = 0,
  kConstruct = 203,
  kPost = 344,
  kSendToNearest = 345,
  kSendToNeighbor = 346,
  kGetReceiveMode = 347,
  kSetReceiveMode = 348,
  kGetEstimatedMemberCount = 349,
  kGetNeighborCount = 350,
  kGetLocalCoverageFrom = 353,
  kGetLocalCoverageTo = 354,
  kGetReplicationStrategy = 355,
  kSetReplicationStrategy = 356,
  kUpdateHaveBlocks = 357,
  kUpdateWantBlocks = 358,
  kWriteRequestedBlock = 359,
  kDenyRequestedBlock = 360,
  kAddNeighbor = 361,
  kAddMemberHint = 362,
};

constexpr int32_t kNotConnected = 2126;
constexpr int32_t kConnectFailed = 2129;
constexpr int32_t kInvalidStream = 2154;

bool isText(ScriptAtom v) {
  const uint32_t kind = atomKind(plainAtom(v));
  return kind == kKindString || kind == kKindName;
}

bool isNumber(ScriptAtom v) {
  const uint32_t kind = atomKind(plainAtom(v));
  return kind == kKindInteger || kind == kKindNumber;
}

// The connection's bytes of one value, as a reply or a posting carries it.
std::vector<uint8_t> serialise(NetConnection* connection, ScriptAtom value) {
  std::unique_ptr<LegacyAmf0Serializer> writer = connection->valueWriter();
  writer->writeValue(value, false);
  const BigEndianStream& written = writer->stream;
  return std::vector<uint8_t>(written.data, written.data + written.position);
}

ScriptAtom textValue(CorePlayer* player, const std::string& text) {
  return newTextValue(player, text.c_str());
}

// A text result; null when the glue gave none.
ScriptAtom textOrNull(CorePlayer* player, const std::string& text) {
  return text.empty() ? kNullValue : textValue(player, text);
}

// The operations of a bound, connected group (methods other than 0 and 203).
void groupMethod(NativeCallInfo& call, NetGroupHolder* g) {
  CorePlayer* p = call.player;
  LegacyBridge& bridge = *p->legacyBridge();
  if (!g->connection->connected()) {
    if (NetGroupObject* group = g->scriptGroup()) group->toplevel()->throwArgumentError(kNotConnected);
    return;
  }
  RtmfpConnection* peer = g->glue();
  NetGroupOperations ops(peer);
  rtmfp::GroupHandle* handle = peer ? g->groupHandle : nullptr;
  auto arg = [&](int32_t i) { return call.argc > i ? call.args[i] : kUndefinedValue; };
  auto text = [&](int32_t i) { return valueText(bridge, arg(i)); };
  switch (call.index) {
    case kPost: {
      if (call.argc < 1) return;
      const std::vector<uint8_t> bytes = serialise(g->connection, arg(0));
      const std::string id = host::hexDigest(host::sha256(bytes.data(), bytes.size()));
      call.result = handle && ops.post(handle, bytes) ? textValue(p, id) : kNullValue;
      return;
    }
    case kSendToNearest: {
      if (call.argc < 4 || !isText(arg(1))) {
        if (call.argc >= 4) call.result = textValue(p, "error");
        return;
      }
      const std::string destination = text(1);
      const std::string low = text(2), high = text(3);
      const bool hasLow = isText(arg(2)), hasHigh = isText(arg(3));
      const std::vector<uint8_t> bytes = serialise(g->connection, arg(0));
      call.result = textOrNull(p, ops.sendToNearest(handle, bytes, destination, hasLow ? &low : nullptr,
                                                    hasHigh ? &high : nullptr));
      return;
    }
    case kSendToNeighbor: {
      if (call.argc < 2) return;
      const std::string mode = text(1);
      const std::vector<uint8_t> bytes = serialise(g->connection, arg(0));
      call.result = textOrNull(p, ops.sendToNeighbor(handle, bytes, isText(arg(1)) ? mode.c_str() : nullptr));
      return;
    }
    case kGetReceiveMode:
      call.result = textOrNull(p, ops.receiveMode(handle));
      return;
    case kSetReceiveMode:
      if (call.argc == 1 && isText(arg(0))) ops.setReceiveMode(handle, text(0).c_str());
      return;
    case kGetEstimatedMemberCount:
      call.result = numberAtom(p->gc, ops.estimatedMemberCount(handle));
      return;
    case kGetNeighborCount:
      call.result = numberAtom(p->gc, ops.neighborCount(handle));
      return;
    case kGetLocalCoverageFrom:
      call.result = textValue(p, ops.localCoverageFrom(handle));
      return;
    case kGetLocalCoverageTo:
      call.result = textValue(p, ops.localCoverageTo(handle));
      return;
    case kGetReplicationStrategy:
      call.result = textValue(p, ops.replicationStrategy(handle));
      return;
    case kSetReplicationStrategy:
      if (call.argc == 1 && isText(arg(0))) ops.setReplicationStrategy(handle, text(0).c_str());
      return;
    case kUpdateHaveBlocks:
    case kUpdateWantBlocks: {
      if (call.argc != 3 || atomKind(plainAtom(arg(0))) != kKindBoolean || !isNumber(arg(1)) ||
          !isNumber(arg(2)))
        return;
      const bool add = atomBool(plainAtom(arg(0)));
      const uint64_t first = uint64_t(atomDouble(plainAtom(arg(1))));
      const uint64_t last = uint64_t(atomDouble(plainAtom(arg(2))));
      if (call.index == kUpdateHaveBlocks)
        ops.changeHaveObjects(handle, add, first, last);
      else
        ops.changeWantObjects(handle, add, first, last);
      return;
    }
    case kWriteRequestedBlock:
      if (call.argc >= 2 && isNumber(arg(0)))
        ops.writeRequestedObject(handle, int32_t(atomDouble(plainAtom(arg(0)))),
                                 serialise(g->connection, arg(1)));
      return;
    case kDenyRequestedBlock:
      if (call.argc >= 1 && isNumber(arg(0)))
        ops.denyRequestedObject(handle, int32_t(atomDouble(plainAtom(arg(0)))));
      return;
    case kAddNeighbor:
    case kAddMemberHint:
      if (call.argc < 1 || !isText(arg(0))) return;
      call.result = boolAtom(call.index == kAddNeighbor ? ops.addNeighbor(handle, text(0))
                                                        : ops.addMemberHint(handle, text(0)));
      return;
    default:
      return;
  }
}

}  // namespace

// The legacy NetGroup dispatcher. Construction (203) is the constructor native's own: called through the
// record, without the script NetGroup that it needs, it does nothing.
void legacyNetGroupNative(NativeCallInfo& call) {
  CorePlayer* p = call.player;
  ScriptObject* self = atomObject(call.thisValue);
  if (!p || !self || !p->legacyBridge() || call.index == kConstruct) return;
  NetGroupHolder* g = NetGroupHolder::of(self);
  if (!g || !g->connection) return;
  if (call.index == kClose) {
    g->close();
    return;
  }
  groupMethod(call, g);
}

// The group of a script NetGroup on its connection: the holder bound to the twin and listed by the
// connection, then the join (or "NetGroup.Connect.Failed" on the connection).
void constructNetGroup(CorePlayer* p, NetGroupObject* group, ScriptObject* twin, NetConnection* connection,
                       korvex::String* groupspec) {
  ScriptNetGroupHolder* holder = ScriptNetGroupHolder::create(p, connection, group);
  if (!holder) return;
  holder->attach(twin);
  connection->addGroup(holder);
  const bool disabled = p->globals && p->globals->host().admin().rtmfpP2PDisable;
  if (!disabled && groupspec) {
    korvex::StringUtf8Buffer utf8(groupspec);
    holder->groupSpecifier.assign(utf8.c_str(), size_t(utf8.length()));
    RtmfpConnection* peer = holder->glue();
    if (peer && isGroupTarget(holder->groupSpecifier)) {
      holder->groupHandle =
          peer->joinGroup(holder->groupSpecifier, peer->netGroupDelegate(), holder->joinContext());
      postConnectionStatus(connection,
                           holder->groupHandle ? "NetGroup.Connect.Success" : "NetGroup.Connect.Failed",
                           holder->groupHandle ? "status" : "error", holder);
      return;
    }
  }
  // An administrator who turned peer-to-peer off gets the failure too, so the script hears of its group.
  postConnectionStatus(connection, "NetGroup.Connect.Failed", "error", holder);
}

namespace {
const bool kNetGroupLinked = registerLegacyNativeClass(kLegacyNetGroupClass, &legacyNetGroupNative);
}  // namespace

}  // namespace coreplayer

// ---- the natives of vexil.net::NetGroup

namespace scripts_platform::natives {

using coreplayer::NetGroupHolder;
using coreplayer::NetGroupObject;

namespace {

// The holder of the group's twin; Error 2154 without a twin, null for a twin of another kind.
NetGroupHolder* holderOf(NetGroupObject* self) {
  coreplayer::ScriptObject* twin = self->legacyObject();
  if (!twin) self->toplevel()->throwError(coreplayer::kInvalidStream);
  return NetGroupHolder::of(twin);
}

// The glue of a group whose connection is connected; ArgumentError 2126 for a missing or unconnected
// connection. Null for a connection without the glue.
coreplayer::RtmfpConnection* connectedGlue(NetGroupObject* self, NetGroupHolder** holder) {
  NetGroupHolder* g = holderOf(self);
  if (!g || !g->connection || !g->connection->connected())
    self->toplevel()->throwArgumentError(coreplayer::kNotConnected);
  *holder = g;
  return g->glue();
}

korvex::String* utf8(NetGroupObject* self, const std::string& text) {
  return self->core()->newStringUTF8Cstr(text.c_str());
}

}  // namespace

void NetGroup_private_ctor(NetGroupObject* self, coreplayer::NetConnectionObject* connection,
                           korvex::String* groupspec) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  if (!connection) toplevel->throwNullArgumentError("connection");
  coreplayer::NetConnection* nc = coreplayer::NetConnection::of(connection->legacyObject());
  if (!nc || !nc->connected()) toplevel->throwArgumentError(coreplayer::kNotConnected);
  coreplayer::NetConnectionIO* io = nc->io();
  coreplayer::RtmfpConnection* peer = io ? io->peerSession() : nullptr;
  if (!peer || !peer->readyForGroups())
    toplevel->throwArgumentError(coreplayer::kConnectFailed,
                                 groupspec ? groupspec : self->core()->internStringLatin1("null"));
  coreplayer::CorePlayer* p = self->player();
  coreplayer::LegacyBridge* bridge = p ? p->legacyBridge() : nullptr;
  if (!bridge) toplevel->throwError(coreplayer::kInvalidStream);
  QZgc::GCObject* security = toplevel->currentSecurityContextOrThrow();
  coreplayer::CurrentContextScope scope(p, security);
  coreplayer::ScriptObject* twin = bridge->createScriptObject();
  twin->setSecurityContext(security, nullptr);
  self->legacyClassId = coreplayer::kLegacyNetGroupClass;
  self->setLegacyObject(twin);
  coreplayer::constructNetGroup(p, self, twin, nc, groupspec);
}

korvex::Atom NetGroup_private_invoke(NetGroupObject* self, uint32_t index, korvex::Atom* args,
                                     uint32_t argsCount) {
  return self->invoke(index, args, argsCount);
}

korvex::String* NetGroup_get_localCoverageFrom(NetGroupObject* self) {
  NetGroupHolder* g = nullptr;
  coreplayer::RtmfpConnection* peer = connectedGlue(self, &g);
  return utf8(self, peer ? coreplayer::NetGroupOperations(peer).localCoverageFrom(g->groupHandle) : "");
}

korvex::String* NetGroup_get_localCoverageTo(NetGroupObject* self) {
  NetGroupHolder* g = nullptr;
  coreplayer::RtmfpConnection* peer = connectedGlue(self, &g);
  return utf8(self, peer ? coreplayer::NetGroupOperations(peer).localCoverageTo(g->groupHandle) : "");
}

korvex::String* NetGroup_convertPeerIDToGroupAddress(NetGroupObject* self, korvex::String* peerID) {
  NetGroupHolder* g = nullptr;
  coreplayer::RtmfpConnection* peer = connectedGlue(self, &g);
  std::string id;
  if (peerID) {
    korvex::StringUtf8Buffer b(peerID);
    id.assign(b.c_str(), size_t(b.length()));
  }
  return utf8(
      self, peer ? coreplayer::NetGroupOperations(peer).convertPeerIdToGroupAddress(g->groupHandle, id) : "");
}

korvex::ScriptObject* NetGroup_get_info(NetGroupObject* self) {
  NetGroupHolder* g = holderOf(self);
  if (!g) return nullptr;
  coreplayer::RtmfpConnection* peer = g->glue();
  const std::vector<double> info =
      peer ? coreplayer::NetGroupOperations(peer).readInfo(g->groupHandle) : std::vector<double>(8, 0.0);
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_NetGroupInfo);
  if (!cls) return nullptr;
  korvex::Atom argv[9] = {cls->toAtom()};
  for (size_t i = 0; i < 8; i++) argv[i + 1] = self->core()->doubleToAtom(info[i]);
  const korvex::Atom made = cls->construct(8, argv);
  return korvex::isObject(made) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(made))
                                : nullptr;
}

}  // namespace scripts_platform::natives
