// The first engine's LocalConnection objects over the player's local-connection managers
// (legacy_local_connection.h).
#include "net/localconnection/legacy_local_connection.h"

#include <strings.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "legacy/natives/native_call.h"
#include "net/localconnection/legacy_object_services.h"
#include "net/localconnection/local_connection_header.h"
#include "net/localconnection/local_connection_names.h"
#include "net/localconnection/player_local_connections.h"
#include "net/rtmp/legacy_amf0_serializer.h"
#include "net/security/security_context.h"
#include "net/security/security_context_scope.h"
#include "net/security/security_services.h"
#include "net/url/url_resolution.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

namespace {

constexpr int32_t kNetworkingNone = 2;
constexpr int32_t kDiagnosticCategory = 3;
constexpr int32_t kPerUserLockedMessage = 102;

// The object's native record. The object's native data is the record's number in the process's registry:
// its release hook frees the record, and so does the end of its player's local connections, whichever comes
// first, so neither finds the other's memory gone.
struct LegacyLocalConnection {
  CorePlayer* player = nullptr;
  bool isPerUser = false;
  bool used = false;  // a connect, send or close ran: isPerUser no longer changes
  bool listening = false;
};

struct Registry {
  std::mutex lock;
  uintptr_t next = 1;
  std::unordered_map<uintptr_t, std::unique_ptr<LegacyLocalConnection>> records;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: release hooks may run at process exit
  return *r;
}

void released(ScriptObject*, uintptr_t nativeData);

LegacyLocalConnection* recordOf(ScriptObject* self) {
  if (!self || self->kind != kObjectLocalConnection) return nullptr;
  ObjectAuxiliary* aux = self->auxiliaryRecord(false);
  if (!aux || aux->releaseHook != &released) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto found = r.records.find(aux->nativeData());
  return found == r.records.end() ? nullptr : found->second.get();
}

void released(ScriptObject* object, uintptr_t nativeData) {
  std::unique_ptr<LegacyLocalConnection> record;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.records.find(nativeData);
    if (found == r.records.end()) return;
    record = std::move(found->second);
    r.records.erase(found);
  }
  // A closing player ends every listener itself; otherwise the object's name leaves the table now (or, when
  // the object can no longer be found, at the manager's next idle step).
  CorePlayer* player = record->player;
  if (record->listening && !player->isClosing() && !player->clearing)
    if (LocalConnectionManager* m = PlayerLocalConnections::manager(player, record->isPerUser, false))
      m->close(object);
}

bool isString(ScriptAtom value) {
  const uint32_t kind = atomKind(value);
  return kind == kKindString || kind == kKindName;
}

SecurityContext* contextOf(CorePlayer* player, ScriptObject* self) {
  LegacyObjectServices* services = PlayerLocalConnections::legacyObjects(player);
  return services ? services->effectiveSecurityContext(self)
                  : SecurityContext::from(self->getSecurityContext());
}

// The sending object of a queued message: onStatus on it once the manager knows whether it was posted. Its
// handle is a root while the message waits, so a collected object is seen as gone.
class LegacyMessageSender final : public LocalConnectionSender, public QZgc::GCRoot {
 public:
  LegacyMessageSender(CorePlayer* player, ScriptObject* owner, int32_t sandbox, int32_t version)
      : QZgc::GCRoot(player->gc, this, sizeof(LegacyMessageSender), kExactRoot),
        player_(player),
        services_(PlayerLocalConnections::legacyObjects(player)),
        handle_(services_ ? services_->handleOf(owner) : nullptr),
        sandbox_(sandbox),
        version_(version) {}

  int32_t sandboxType() override { return sandbox_; }
  int32_t movieVersion() override { return version_; }
  void reportStatus(bool posted) override {
    LegacyBridge* bridge = player_->legacyBridge();
    ScriptObject* owner = services_ && handle_ ? services_->resolve(handle_, 0) : nullptr;
    if (!bridge || !owner || player_->clearing) return;
    auto* security = dynamic_cast<TableSecurityServices*>(player_->securityServices());
    std::optional<SecurityContextScope> scope;
    if (security) scope.emplace(security->table(), owner);
    const int32_t version = player_->contentVersion();
    ScriptObject* info = bridge->createScriptObject();
    bridge->attachClassByName(info, "Object", false);
    info->setSlot(bridge->cstringToNameAtom("level", version),
                  textValue(*bridge, player_, posted ? "status" : "error"), 0);
    callWithOneArgument(*bridge, owner, "onStatus", objectAtom(info));
    bridge->finishActionBatch();
  }

 private:
  bool gcTrace(QZgc::GC* gc, size_t) override {
    if (handle_) gc->markItem(handle_);
    return false;
  }

  CorePlayer* player_;
  LegacyObjectServices* services_;
  ScriptObjectHandle* handle_;
  int32_t sandbox_;
  int32_t version_;
};

void construct(CorePlayer* player, ScriptObject* self) {
  // The layer is made now, so that the end of the player's local connections frees the record.
  if (!isPlainObject(self) || !PlayerLocalConnections::of(player, true)) return;
  auto record = std::make_unique<LegacyLocalConnection>();
  record->player = player;
  uintptr_t number = 0;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    number = r.next++;
    r.records.emplace(number, std::move(record));
  }
  self->kind = kObjectLocalConnection;
  self->setNativeData(number);
  self->setReleaseHook(&released);
}

ScriptAtom connect(CorePlayer* player, LegacyBridge& bridge, ScriptObject* self,
                   LegacyLocalConnection* record, const NativeCallInfo& call) {
  if (call.argc < 1 || player->allowNetworkingMode() == kNetworkingNone || !isString(call.args[0]))
    return kFalseValue;
  std::string name;
  if (!listenerName(valueText(bridge, call.args[0]), contextConnectionDomain(contextOf(player, self), false),
                    &name))
    return kFalseValue;
  LocalConnectionManager* manager = PlayerLocalConnections::manager(player, record->isPerUser, true);
  LegacyObjectServices* services = PlayerLocalConnections::legacyObjects(player);
  if (!manager || !services) return kUndefinedValue;
  record->used = true;
  void* at = player->gc->alloc(sizeof(LegacyLocalConnectionReceiver), QZgc::kZero | QZgc::kContainsPointers);
  // The manager takes the listener, and ends one it does not list.
  if (!manager->connect(new (at) LegacyLocalConnectionReceiver(services, self, VexilString(name.c_str()))))
    return kFalseValue;
  record->listening = true;
  return kTrueValue;
}

ScriptAtom send(CorePlayer* player, LegacyBridge& bridge, ScriptObject* self, LegacyLocalConnection* record,
                const NativeCallInfo& call) {
  if (call.argc < 2 || player->allowNetworkingMode() == kNetworkingNone) return kFalseValue;
  if (!isString(call.args[0]) || !isString(call.args[1])) return kFalseValue;
  SecurityContext* context = contextOf(player, self);
  const std::string superDomain = contextConnectionDomain(context, false);
  const std::string exactDomain = contextConnectionDomain(context, true);
  const std::string name = valueText(bridge, call.args[0]);
  const std::string method = valueText(bridge, call.args[1]);
  if (!sendAllowed(name, method, superDomain) || exactDomain.empty()) return kFalseValue;

  LocalConnectionManager* manager = PlayerLocalConnections::manager(player, record->isPerUser, true);
  if (!manager) return kUndefinedValue;
  record->used = true;
  LocalConnectionHeader header;
  header.target = targetName(name, superDomain);
  header.sandbox = context ? context->getSandboxType() : 0;
  const int32_t targetVersion = manager->listenerVersion(header.target.c_str(), header.sandbox);
  header.format = headerFormatOfVersion(targetVersion);
  header.domain = targetVersion < 2 ? superDomain : exactDomain;
  header.exact = context && context->usesExactDomain();
  header.https = context && strncasecmp(context->getUrlText(), "https:", 6) == 0;
  header.version = context ? context->version() : 0;
  if (header.sandbox == 1 && context) {
    VexilString path;
    if (UrlResolution::toLocalPath(context->getRootUrlText(), &path, false, true))
      header.localPath = path.c_str();
  }
  header.method = method;

  LegacyAmf0Serializer writer(bridge, false);
  writeLocalConnectionHeader(writer.stream, header);
  for (int32_t i = call.argc - 1; i >= 2; i--) writer.writeValue(call.args[i], false);
  if (writer.stream.overrun || writer.stream.position < 0) return kFalseValue;
  auto sender = std::make_unique<LegacyMessageSender>(player, self, header.sandbox, header.version);
  return manager->queueMessage(std::move(sender), targetVersion, writer.stream.data,
                               uint32_t(writer.stream.position))
             ? kTrueValue
             : kFalseValue;
}

ScriptAtom close(CorePlayer* player, ScriptObject* self, LegacyLocalConnection* record) {
  record->used = true;
  LocalConnectionManager* manager = PlayerLocalConnections::manager(player, record->isPerUser, false);
  const bool closed = manager && manager->close(self);
  if (closed) record->listening = false;
  return closed ? kTrueValue : kFalseValue;
}

ScriptAtom domain(CorePlayer* player, LegacyBridge& bridge, ScriptObject* self) {
  SecurityContext* context = contextOf(player, self);
  const bool exact = !context || context->usesExactDomain();
  return textValue(bridge, player, contextConnectionDomain(context, exact).c_str());
}

void setPerUser(CorePlayer* player, LegacyBridge& bridge, LegacyLocalConnection* record,
                const NativeCallInfo& call) {
  if (call.argc < 1) return;
  const bool perUser = bridge.atomToBoolean(call.args[0]);
  if (perUser == record->isPerUser) return;
  if (record->used)
    player->reportDiagnostic(kDiagnosticCategory, kPerUserLockedMessage);
  else
    record->isPerUser = perUser;
}

}  // namespace

void forgetLegacyLocalConnections(CorePlayer* player) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  std::erase_if(r.records, [player](const auto& entry) { return entry.second->player == player; });
}

void legacyLocalConnectionNative(NativeCallInfo& call) {
  CorePlayer* player = call.player;
  LegacyBridge* bridge = callBridge(call);
  ScriptObject* self = bridge ? resolveReceiver(*bridge, call) : nullptr;
  if (!self) return;
  const auto method = int32_t(int64_t(call.index));
  if (method == kLocalConnectionConstruct) {
    if (call.constructing) construct(player, self);
    return;
  }
  LegacyLocalConnection* record = recordOf(self);
  if (!record) return;
  switch (method) {
    case kLocalConnectionConnect:
      call.result = connect(player, *bridge, self, record, call);
      return;
    case kLocalConnectionSend:
      call.result = send(player, *bridge, self, record, call);
      return;
    case kLocalConnectionClose:
      call.result = close(player, self, record);
      return;
    case kLocalConnectionDomain:
      call.result = domain(player, *bridge, self);
      return;
    case kLocalConnectionGetPerUser:
      call.result = record->isPerUser ? kTrueValue : kFalseValue;
      return;
    case kLocalConnectionSetPerUser:
      setPerUser(player, *bridge, record, call);
      return;
    default:
      return;
  }
}

}  // namespace coreplayer
