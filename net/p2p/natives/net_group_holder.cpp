#include "net/p2p/natives/net_group_holder.h"

#include <strings.h>

#include <atomic>
#include <new>
#include <vector>

#include "legacy/natives/native_call.h"
#include "natives/net/responder_object.h"
#include "net/p2p/connection/rtmfp_connection.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/connection/net_connection_io.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "platform/host/digest.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace coreplayer {

namespace {

std::atomic<bool> failNextConstruction{false};
// The most extra values a group status carries.
constexpr int32_t kMaxStatusValues = 4;

// The extra values of one record, kept on the action stack while they are delivered.
class StatusValues {
 public:
  explicit StatusValues(LegacyBridge& bridge) : stack_(bridge.actionStack()), depth_(stack_.depth()) {}
  ~StatusValues() { stack_.truncate(depth_); }
  StatusValues(const StatusValues&) = delete;
  StatusValues& operator=(const StatusValues&) = delete;
  void add(const char* name, ScriptAtom value) {
    names_.push_back(name);
    values_.push_back(value);
    stack_.push(value);
  }
  const char* const* names() {
    names_.push_back(nullptr);
    return names_.data();
  }
  const ScriptAtom* values() const { return values_.data(); }

 private:
  ActionScriptStack& stack_;
  size_t depth_;
  std::vector<const char*> names_;
  std::vector<ScriptAtom> values_;
};

}  // namespace

bool isGroupTarget(const std::string& text) {
  return text.size() >= 2 && (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
}

// ---- NetGroupHolder

NetGroupHolder::NetGroupHolder(CorePlayer* p, NetConnection* c)
    : QZgc::GCRoot(p->gc), connection(c), player(p) {
  if (failNextConstruction.exchange(false)) throw std::bad_alloc();
}

NetGroupHolder::~NetGroupHolder() {
  release();
}

void NetGroupHolder::failNextConstructionForTesting() {
  failNextConstruction.store(true);
}

NetGroupHolder* NetGroupHolder::of(ScriptObject* legacyGroup) {
  if (!legacyGroup) return nullptr;
  ObjectAuxiliary* aux = legacyGroup->auxiliaryRecord(false);
  if (!aux || aux->releaseHook != &NetGroupHolder::released) return nullptr;
  return reinterpret_cast<NetGroupHolder*>(aux->nativeData());
}

void NetGroupHolder::attach(ScriptObject* twin) {
  legacyGroup = twin;
  twin->setNativeData(reinterpret_cast<uintptr_t>(this));
  twin->setReleaseHook(&NetGroupHolder::released);
  twin->kind = kObjectNetGroup;
}

void NetGroupHolder::released(ScriptObject* object, uintptr_t nativeData) {
  auto* holder = reinterpret_cast<NetGroupHolder*>(nativeData);
  if (holder && holder->legacyGroup == object) delete holder;
}

RtmfpConnection* NetGroupHolder::glue() const {
  NetConnectionIO* io = connection ? connection->io() : nullptr;
  return io ? io->peerSession() : nullptr;
}

void NetGroupHolder::release() {
  NetConnection* c = connection;
  if (!c) return;
  if (!player->isClosing()) c->postGroupStatus("NetGroup.Connect.Closed", "status", this);
  if (groupHandle) {
    if (RtmfpConnection* peer = glue()) peer->leaveGroup(groupHandle);
    groupHandle = nullptr;
  }
  c->removeGroup(this);
  connection = nullptr;
  if (legacyGroup && of(legacyGroup) == this) {
    legacyGroup->setReleaseHook(nullptr);
    legacyGroup->setNativeData(0);
    legacyGroup->kind = kObjectPlain;
  }
}

void NetGroupHolder::close() {
  if (deliveringStatus) {
    closeRequested = true;
    return;
  }
  delete this;
}

void NetGroupHolder::destroyForConnection() {
  // Inside its own status callback (the callback closed the connection) the holder unbinds now and goes
  // when the callback has returned.
  if (deliveringStatus) {
    release();
    closeRequested = true;
    return;
  }
  delete this;
}

ScriptAtom NetGroupHolder::groupValue() {
  NetGroupObject* group = scriptGroup();
  return group ? objectAtom(AVM1Bridge::wrapScriptObject(player, group)) : kUndefinedValue;
}

bool NetGroupHolder::deliverStatus(const char* code, const char* level, const char* description,
                                   const char* details, const ScriptAtom* info, const char* const* names,
                                   const ScriptAtom* values) {
  LegacyBridge* bridge = player->legacyBridge();
  if (!legacyGroup || !bridge) return false;
  ScriptObject* made = info ? atomObject(*info) : nullptr;
  if (!made) {
    made = bridge->createScriptObject();
    bridge->attachClassByName(made, "Object", false);
    const int32_t version = player->contentVersion();
    made->setSlot(bridge->cstringToNameAtom("code", version), newTextValue(player, code), 0);
    made->setSlot(bridge->cstringToNameAtom("level", version), newTextValue(player, level), 0);
    for (int32_t i = 0; names && names[i]; i++)
      made->setSlot(bridge->cstringToNameAtom(names[i], version), values[i], 0);
  }
  deliveringStatus = true;
  const bool handled = postLegacyStatus(player, legacyGroup, code, level, description, made, true, details,
                                        strcasecmp(level, "error") == 0 ? connection : nullptr);
  deliveringStatus = false;
  return handled;
}

void NetGroupHolder::dispatchGroupStatus(const StatusRecord& r) {
  LegacyBridge* bridge = player->legacyBridge();
  NetConnection* c = connection;
  if (!bridge || !c) return;
  StatusValues extra(*bridge);
  auto textOf = [&](const VexilString& s) { return newTextValue(player, s.c_str()); };
  // The record's data block as one value of the connection's encoding.
  auto valueOf = [&]() {
    ScriptAtom v = kUndefinedValue;
    std::unique_ptr<LegacyAmf0Serializer> reader =
        c->valueReader(r.data.data(), static_cast<int32_t>(r.data.size()));
    reader->readValue(&v, false);
    return v;
  };
  switch (r.kind) {
    case StatusRecord::kGroupIndex:
      extra.add("index", numberAtom(player->gc, double(r.index)));
      break;
    case StatusRecord::kGroupRequest:
      extra.add("index", numberAtom(player->gc, double(r.index)));
      extra.add("requestID", intAtom(int32_t(r.requestId)));
      break;
    case StatusRecord::kGroupObject:
      extra.add("index", numberAtom(player->gc, double(r.index)));
      extra.add("object", valueOf());
      break;
    case StatusRecord::kGroupPost:
      extra.add("message", valueOf());
      extra.add("messageID",
                newTextValue(player, host::hexDigest(host::sha256(r.data.data(), r.data.size())).c_str()));
      break;
    case StatusRecord::kGroupRouted:
      extra.add("message", valueOf());
      extra.add("from", textOf(r.from));
      extra.add("fromLocal", boolAtom(r.fromLocal));
      break;
    case StatusRecord::kGroupBare:
      break;
    case StatusRecord::kGroupNeighbor:
      extra.add("neighbor", textOf(r.neighbor));
      extra.add("peerID", textOf(r.from));
      break;
    default:  // kGroupName, and the kinds above the known ones
      extra.add("name", textOf(r.name));
      break;
  }
  const char* const* names = extra.names();
  deliverStatus(r.code.c_str(), "status", nullptr, nullptr, nullptr, names, extra.values());
  // A close asked for inside the callback runs now.
  if (closeRequested) delete this;
}

// ---- ScriptNetGroupHolder

ScriptNetGroupHolder* ScriptNetGroupHolder::create(CorePlayer* player, NetConnection* connection,
                                                   NetGroupObject* group) {
  if (!group) return nullptr;
  return new ScriptNetGroupHolder(player, connection, group);
}

ScriptNetGroupHolder::ScriptNetGroupHolder(CorePlayer* p, NetConnection* c, NetGroupObject* group)
    : NetGroupHolder(p, c) {
  scriptGroup_ = group;
}

ScriptNetGroupHolder::~ScriptNetGroupHolder() {
  release();
  if (NetGroupObject* group = scriptGroup_) {
    if (legacyGroup && group->legacyObject() == legacyGroup) group->setLegacyObject(nullptr);
  }
  scriptGroup_ = nullptr;
}

bool ScriptNetGroupHolder::deliverStatus(const char* code, const char* level, const char* description,
                                         const char* details, const ScriptAtom* info,
                                         const char* const* names, const ScriptAtom* values) {
  NetGroupObject* group = scriptGroup_;
  if (!group) return false;
  // On the native stack, where the collector finds the converted values.
  korvex::Atom converted[kMaxStatusValues] = {};
  for (int32_t i = 0; names && names[i] && i < kMaxStatusValues; i++)
    converted[i] = group->fromScriptAtom(values[i]);
  deliveringStatus = true;
  const bool prevented =
      group->dispatchNetStatus(code, level, description, details, info, names, converted, false);
  deliveringStatus = false;
  return prevented;
}

bool ScriptNetGroupHolder::deliverResponderResult(bool success, ScriptObject* responder,
                                                  const ScriptAtom* value) {
  ScriptObjectWrapper* wrapper = ScriptObjectWrapper::of(responder);
  auto* target = wrapper ? dynamic_cast<ResponderObject*>(wrapper->wrapped()) : nullptr;
  NetGroupObject* group = scriptGroup_;
  if (!target || !group) return false;
  return invokeResponder(target, success ? ResponderFunction::kResult : ResponderFunction::kStatus,
                         group->fromScriptAtom(value ? *value : kUndefinedValue));
}

}  // namespace coreplayer
