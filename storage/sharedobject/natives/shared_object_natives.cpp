// The natives of vexil.net::SharedObject and the legacy dispatcher of class 2106 that they reach through
// the bridge. getLocal asks the dispatcher for a record of the same key (method 202) and otherwise makes a
// new SharedObject whose legacy twin wraps it, and has the dispatcher create, register and load its record
// (method 302). The storage operations of the compiled members (flush, close, size, clear) reach the
// record through invoke and the same dispatcher. invoke and invokeWithArgsArray are private members of the
// class: only the compiled members call them, never content, so no script can skip getLocal's checks.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "net/rtmp/bridge/avm1_bridge.h"
#include "net/rtmp/script_value_codec.h"
#include "net/rtmp/shared_object_connection.h"
#include "net/security/sandbox_policy.h"
#include "net/security/security_context.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/sharedobject/natives/shared_object_natives.h"
#include "storage/sharedobject/natives/shared_object_object.h"
#include "storage/sharedobject/shared_object_core.h"
#include "storage/sharedobject/shared_object_file.h"
#include "storage/sharedobject/shared_object_list.h"
#include "storage/sharedobject/shared_object_paths.h"
#include "storage/sharedobject/shared_object_remote.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"
#include "vm/gc/gc_object.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

using storage::SharedObjectCore;

constexpr int32_t kNullArgument = 2007;
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kNotAvailable = 2014;
constexpr int32_t kCannotCreate = 2134;
constexpr int32_t kNetworkingNone = 2146;
constexpr int32_t kInvalidSharedObject = 2159;
constexpr int32_t kNetworkingModeNone = 2;
constexpr int32_t kReadOnlyProperty = 1074;
constexpr int32_t kIncorrectType = 2005;
constexpr int32_t kBackupLevel = 29;

enum Method : int32_t {
  kConnect = 0,
  kSend = 1,
  kFlush = 2,
  kClose = 3,
  kGetSize = 4,
  kSetFps = 5,
  kClear = 6,
  kLookupLocal = 202,
  kLookupRemote = 203,
  kCreateLegacyLocal = 204,
  kCreateLocal = 302,
  kCreateRemote = 303,
  kDeleteAll = 206,
  kGetDiskUsage = 207,
};

// The newer world's record: its owner face is the SharedObject that getLocal made.
class ScriptSharedObjectRecord : public storage::SharedObjectOwner, public storage::SharedObjectCoreAS3 {
 public:
  ScriptSharedObjectRecord(storage::SharedObjectList& list, SharedObjectObject* object)
      : storage::SharedObjectCoreAS3(list, *this), object_(object) {}
  ~ScriptSharedObjectRecord() override {
    if (object_) object_->record = nullptr;
  }
  using storage::SharedObjectCoreAS3::resetData;
  SharedObjectObject* object() const { return object_; }
  void forgetObject() { object_ = nullptr; }

  // ---- the owner face
  korvex::Toplevel* toplevel() override { return object_->toplevel(); }
  korvex::ScriptObject* data() override { return object_->data(); }
  void resetData() override { object_->resetData(); }
  uint32_t objectEncoding() override { return object_->objectEncoding; }
  const uint8_t* image() override { return object_->image.empty() ? nullptr : object_->image.data(); }
  int32_t imageLength() override { return int32_t(object_->image.size()); }
  void setImage(const uint8_t* bytes, int32_t length) override {
    object_->image.assign(bytes, bytes + (bytes ? length : 0));
  }
  uint8_t pendingState(korvex::String* name) override {
    auto it = object_->pending.find(utf8(name));
    return it == object_->pending.end() ? 0 : it->second;
  }
  void setPendingState(korvex::String* name, uint8_t state) override {
    if (state) {
      object_->pending[utf8(name)] = state;
    } else {
      object_->pending.erase(utf8(name));
    }
  }
  std::vector<std::pair<std::string, uint8_t>> pendingStates() override {
    return {object_->pending.begin(), object_->pending.end()};
  }
  // The "sync" event is made only when someone listens.
  void dispatchSync(korvex::Atom changes) override {
    korvex::String* type = object_->core()->internStringLatin1("sync");
    if (!object_->hasListenersFor(type, false)) return;
    object_->dispatchSyncEvent(type, false, false,
                               reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(changes)));
  }
  void dispatchStatus(const char* code, const char* level) override {
    object_->dispatchNetStatus(code, level, nullptr, nullptr, nullptr, nullptr, nullptr, false);
  }
  bool callHandler(korvex::String* name, const korvex::Atom* args, int32_t argc) override {
    std::vector<ScriptAtom> legacy;
    for (int32_t i = 0; i < argc; i++) legacy.push_back(object_->toScriptAtom(args[i]));
    ScriptAtom result = kUndefinedValue;
    return object_->invokeScriptCallback(utf8(name).c_str(), legacy.data(), argc, nullptr, &result);
  }

  // ---- the collector's questions
  bool ownedBy(const void* object) const override { return object == object_; }
  bool ownerUnreachable() const override {
    return object_ && (*QZgc::bitsOf(object_) & QZgc::kFreeItem) != QZgc::kMarked;
  }

  static std::string utf8(korvex::String* s) {
    korvex::StringUtf8Buffer b(s);
    return std::string(b.c_str(), size_t(b.length()));
  }

 private:
  SharedObjectObject* object_;
};

storage::SharedObjectList* listOf(CorePlayer* p) {
  return p ? dynamic_cast<storage::SharedObjectList*>(p->sharedObjects.get()) : nullptr;
}

ScriptSharedObjectRecord* recordOf(SharedObjectObject* object) {
  return object ? static_cast<ScriptSharedObjectRecord*>(object->record) : nullptr;
}

// The SharedObject whose twin the legacy value is, or null.
SharedObjectObject* sharedObjectOfTwin(ScriptAtom value) {
  ScriptObjectWrapper* w = ScriptObjectWrapper::of(atomObject(value));
  return w ? dynamic_cast<SharedObjectObject*>(w->wrapped()) : nullptr;
}

std::string textOf(LegacyBridge* bridge, ScriptAtom value) {
  char* text = bridge->atomToCString(value);
  std::string out = text ? text : "";
  if (text) QZgc::systemFree(text);
  return out;
}

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// What the path builder needs of the security context in force.
storage::SharedObjectContext contextOf(CorePlayer* p) {
  storage::SharedObjectContext out;
  SecurityContext* context = SecurityContext::from(p->currentSecurityContext);
  if (!context) {
    ScriptPlayer* root = p->rootMovie();
    out.url = out.rootUrl = root ? root->url : std::string();
    return out;
  }
  out.url = context->getUrlText();
  out.rootUrl = context->getRootUrlText();
  out.sandboxType = context->getSandboxType();
  out.exactDomain = context->usesExactDomain();
  SecurityServices* services = p->securityServices();
  out.privileged = services && services->hasStoragePrivilege(p->currentSecurityContext);
  if (const SandboxPolicy* policy = context->getPolicy()) {
    std::optional<std::string> folder = policy->sharedObjectFolderName(context);
    std::optional<std::string> directory = policy->localStoreDirectory(context);
    std::optional<std::string> prefix = policy->sharedObjectAppPrefix(context);
    if (folder && directory && prefix && !directory->empty()) {
      out.storageRoot = *directory;
      out.storageDomainDir = *folder;
      out.storageKeyPrefix = *prefix;
    }
  }
  return out;
}

// The failure status of a create: "onStatus" of the legacy "System" object (of the global object when
// there is none) with code "SharedObject.Failed".
void reportCreateFailure(CorePlayer* p) {
  LegacyBridge* bridge = p->legacyBridge();
  ScriptObject* global = bridge ? bridge->host().globalObject() : nullptr;
  if (!global) return;
  ScriptAtom system = kUndefinedValue;
  bridge->getPropertyByName(global, "System", &system, 0, nullptr);
  ScriptObject* target = atomObject(system) ? atomObject(system) : global;
  const int32_t version = bridge->host().contentVersion();
  ScriptObject* info = bridge->createScriptObject();
  bridge->attachClassByName(info, "Object", false);
  auto text = [&](const char* t) {
    return stringAtom(VexilString16::fromUtf8(bridge->host().strings(), t, version).rep());
  };
  info->setSlot(bridge->cstringToNameAtom("code", version), text("SharedObject.Failed"), 0);
  info->setSlot(bridge->cstringToNameAtom("level", version), text("error"), 0);
  info->setSlot(bridge->cstringToNameAtom("description", version), text("Could not create shared object."),
                0);
  bridge->actionStack().push(objectAtom(info));
  const size_t depth = bridge->actionStack().depth() - 1;
  bridge->callMethodByName(target, "onStatus", 1, 0);
  bridge->actionStack().truncate(depth);
}

// May this content keep local shared objects, with this secure flag?
bool mayStoreLocally(CorePlayer* p, const storage::SharedObjectContext& context, bool secure) {
  if (!context.privileged && p->allowNetworkingMode() == kNetworkingModeNone) return false;
  return !secure || startsWith(context.url, "https:");
}

// 202: the local record of the key, as its twin; null when there is none or the lookup is refused.
ScriptAtom lookupLocal(CorePlayer* p, LegacyBridge* bridge, const NativeCallInfo& call) {
  storage::SharedObjectList* list = listOf(p);
  if (!list || call.argc < 1) return kNullValue;
  const bool secure = call.argc > 2 && bridge->atomToBoolean(call.args[2]);
  storage::SharedObjectContext context = contextOf(p);
  if (!mayStoreLocally(p, context, secure)) return kNullValue;
  const std::string name = textOf(bridge, call.args[0]);
  std::string localPath;
  const bool hasLocalPath =
      call.argc > 1 && atomKind(call.args[1]) != kKindNull && atomKind(call.args[1]) != kKindUndefined;
  if (hasLocalPath) localPath = textOf(bridge, call.args[1]);
  storage::SharedObjectPaths paths;
  if (!storage::buildSharedObjectPath(*list, &context, nullptr, nullptr, hasLocalPath ? &localPath : nullptr,
                                      name, false, &paths, secure))
    return kNullValue;
  SharedObjectCore* found = list->find(paths.key, nullptr, false, secure);
  auto* record = dynamic_cast<ScriptSharedObjectRecord*>(found);
  if (record && record->object() && record->object()->legacyObject())
    return objectAtom(record->object()->legacyObject());
  return kNullValue;
}

// A legacy script object's record (made by 204): its object, the kind-19 twin of nothing, owns it.
class LegacySharedObjectRecord : public SharedObjectCore {
 public:
  using SharedObjectCore::SharedObjectCore;
  bool ownedBy(const void* object) const override { return object == scriptObject; }
  bool ownerUnreachable() const override {
    return scriptObject && (*QZgc::bitsOf(scriptObject) & QZgc::kFreeItem) != QZgc::kMarked;
  }
};

// The file fields of a record from its built paths.
void setFilePaths(SharedObjectCore& record, const storage::SharedObjectPaths& paths) {
  record.path = paths.path;
  record.legacyPath = paths.legacyPath;
  record.loadedPath = paths.existingPath;
  record.legacyDomainDir = paths.legacyDomainDir;
  record.domainDir = paths.domainDir;
  record.storageKey = paths.storageKey;
}

// The root movie's frame period in milliseconds: a remote object's send interval until setFps.
double framePeriodOf(CorePlayer* p) {
  ScriptPlayer* root = p->rootMovie();
  return root && root->frameRate > 0 ? 1000 / root->frameRate : 0;
}

// 204 and 302: the paths of a new local record for the call's (object, name, localPath, secure), the
// record filled, registered and loaded. make gives the record of the object's world. False, after the
// failure status, when the content may not store or the path is refused.
template <typename Make>
bool createLocalRecord(CorePlayer* p, LegacyBridge* bridge, storage::SharedObjectList& list,
                       const NativeCallInfo& call, Make make) {
  const bool secure = call.argc > 3 && bridge->atomToBoolean(call.args[3]);
  storage::SharedObjectContext context = contextOf(p);
  if (!mayStoreLocally(p, context, secure)) {
    reportCreateFailure(p);
    return false;
  }
  std::string name = textOf(bridge, call.args[1]);
  std::string localPath;
  const bool hasLocalPath =
      call.argc > 2 && atomKind(call.args[2]) != kKindNull && atomKind(call.args[2]) != kKindUndefined;
  if (hasLocalPath) localPath = textOf(bridge, call.args[2]);
  storage::SharedObjectPaths paths;
  if (!storage::buildSharedObjectPath(list, &context, nullptr, nullptr, hasLocalPath ? &localPath : nullptr,
                                      name, true, &paths, secure)) {
    reportCreateFailure(p);
    return false;
  }
  SharedObjectCore* record = make();
  record->key = paths.key;
  record->name = !name.empty() && name[0] == '/' ? name.substr(1) : name;
  setFilePaths(*record, paths);
  record->flags =
      storage::kSharedPersistentHere | storage::kSharedLocal | (secure ? storage::kSharedSecure : 0);
  record->contextUrl = context.url;
  record->scriptObject = atomObject(call.args[0]);
  list.add(record);
  record->load(paths.oldestPath);
  return true;
}

// 302: a new local record for the SharedObject whose twin is the first argument.
ScriptAtom createLocal(CorePlayer* p, LegacyBridge* bridge, const NativeCallInfo& call) {
  storage::SharedObjectList* list = listOf(p);
  SharedObjectObject* object = call.argc > 0 ? sharedObjectOfTwin(call.args[0]) : nullptr;
  if (!list || !object || object->record || call.argc < 2) return kFalseValue;
  return boolAtom(createLocalRecord(p, bridge, *list, call, [&] {
    auto* record = new ScriptSharedObjectRecord(*list, object);
    object->record = record;
    return record;
  }));
}

// 204: a new local record of a plain legacy object that stands for nothing yet; it becomes the shared
// object's own legacy object (kind 19) with a new data object.
ScriptAtom createLegacyLocal(CorePlayer* p, LegacyBridge* bridge, const NativeCallInfo& call) {
  storage::SharedObjectList* list = listOf(p);
  ScriptObject* object = call.argc > 0 ? atomObject(call.args[0]) : nullptr;
  if (!list || call.argc < 2) return kFalseValue;
  if (!object || object->kind != kObjectPlain || object->isFunction() || ScriptObjectWrapper::of(object) ||
      sharedDataRecordOf(object)) {
    reportCreateFailure(p);
    return kFalseValue;
  }
  return boolAtom(createLocalRecord(p, bridge, *list, call, [&] {
    object->kind = storage::kObjectSharedObject;
    return new LegacySharedObjectRecord(*list, bridge);
  }));
}

// 206 and 207: deleteAll and getDiskUsage of a URL, for privileged content only ("http://a." stands for
// "http://"); the bytes still used there, undefined when refused.
ScriptAtom domainUsage(CorePlayer* p, LegacyBridge* bridge, const NativeCallInfo& call, bool remove) {
  storage::SharedObjectList* list = listOf(p);
  if (!list || call.argc < 1 || !atomString(call.args[0]) || !contextOf(p).privileged) return kUndefinedValue;
  std::string url = textOf(bridge, call.args[0]);
  if (startsWith(url, "http://a.")) url = "http://" + url.substr(9);
  if (remove) storage::deleteSharedObjects(*list, url);
  return intAtom(storage::sharedObjectDiskUsage(*list, url));
}

// What getRemote's persistence argument asks: a text is a path of a copy on the device too (persistent on
// both sides), a Boolean persistence on the server, anything else none.
struct RemotePersistence {
  bool server = false;
  bool device = false;
  std::string path;
};

RemotePersistence persistenceOf(LegacyBridge* bridge, const NativeCallInfo& call, int32_t at) {
  RemotePersistence out;
  if (call.argc <= at) return out;
  ScriptAtom value = call.args[at];
  if (atomString(value)) {
    out.server = out.device = true;
    out.path = textOf(bridge, value);
  } else if (atomKind(value) == kKindBoolean) {
    out.server = atomBool(value);
  }
  return out;
}

// The key and paths of a remote object for (name, remotePath, persistence, secure) at args[0..3]; false when
// refused (no networking, a secure flag from http: content, a device copy the content may not keep, a bad
// name or URI).
bool remotePaths(CorePlayer* p, LegacyBridge* bridge, const NativeCallInfo& call, const ScriptAtom* args,
                 int32_t argc, bool persistent, storage::SharedObjectPaths* paths, std::string* uri,
                 RemotePersistence* persistence, storage::SharedObjectContext* context) {
  storage::SharedObjectList* list = listOf(p);
  if (!list || argc < 1 || p->allowNetworkingMode() == kNetworkingModeNone) return false;
  NativeCallInfo view = call;
  view.args = const_cast<ScriptAtom*>(args);
  view.argc = argc;
  *persistence = persistenceOf(bridge, view, 2);
  const bool secure = argc > 3 && bridge->atomToBoolean(args[3]);
  *context = contextOf(p);
  if (secure && !startsWith(context->url, "https:")) return false;
  if (persistence->device && !mayStoreLocally(p, *context, false)) return false;
  const std::string name = textOf(bridge, args[0]);
  const bool hasPath = argc > 1 && atomKind(args[1]) != kKindNull && atomKind(args[1]) != kKindUndefined;
  *uri = storage::canonicalRemoteUri(hasPath ? textOf(bridge, args[1]) : std::string());
  if (name.empty() || uri->empty()) return false;
  return storage::buildSharedObjectPath(*list, context, nullptr, uri,
                                        persistence->device ? &persistence->path : nullptr, name,
                                        persistent && persistence->device, paths, secure);
}

// 203: the remote record of the key, as its twin; a record whose device persistence differs from the one
// asked for reports "SharedObject.BadPersistence" and is still the answer.
ScriptAtom lookupRemote(CorePlayer* p, LegacyBridge* bridge, const NativeCallInfo& call) {
  storage::SharedObjectPaths paths;
  std::string uri;
  RemotePersistence persistence;
  storage::SharedObjectContext context;
  if (!remotePaths(p, bridge, call, call.args, call.argc, false, &paths, &uri, &persistence, &context))
    return kNullValue;
  const bool secure = call.argc > 3 && bridge->atomToBoolean(call.args[3]);
  auto* record =
      dynamic_cast<ScriptSharedObjectRecord*>(listOf(p)->find(paths.key, &uri, persistence.server, secure));
  if (!record || !record->object() || !record->object()->legacyObject()) return kNullValue;
  if (record->isPersistentHere() != persistence.device)
    record->dispatchStatus("SharedObject.BadPersistence", "error");
  return objectAtom(record->object()->legacyObject());
}

// 303: a new remote record for the SharedObject whose twin is the first argument.
ScriptAtom createRemote(CorePlayer* p, LegacyBridge* bridge, const NativeCallInfo& call) {
  storage::SharedObjectList* list = listOf(p);
  SharedObjectObject* object = call.argc > 0 ? sharedObjectOfTwin(call.args[0]) : nullptr;
  if (!list || !object || object->record || call.argc < 2) return kFalseValue;
  storage::SharedObjectPaths paths;
  std::string uri;
  RemotePersistence persistence;
  storage::SharedObjectContext context;
  if (!remotePaths(p, bridge, call, call.args + 1, call.argc - 1, true, &paths, &uri, &persistence,
                   &context)) {
    reportCreateFailure(p);
    return kFalseValue;
  }
  const bool secure = call.argc > 4 && bridge->atomToBoolean(call.args[4]);
  auto* record = new ScriptSharedObjectRecord(*list, object);
  const std::string name = textOf(bridge, call.args[1]);
  record->key = paths.key;
  record->name = name;
  record->flags = (secure ? storage::kSharedSecure : 0) |
                  (persistence.device   ? storage::kSharedPersistentHere | storage::kSharedPersistentServer
                   : persistence.server ? storage::kSharedPersistentServer
                                        : 0);
  record->remoteUri = uri;
  if (persistence.device) setFilePaths(*record, paths);
  record->contextUrl = context.url;
  record->scriptObject = atomObject(call.args[0]);
  record->sendInterval = framePeriodOf(p);
  object->record = record;
  list->add(record);
  if (record->isPersistentHere()) record->load(paths.oldestPath);
  return kTrueValue;
}

// 4: the byte size of the file image, 0 while it holds no property.
ScriptAtom imageSize(CorePlayer* p, SharedObjectCore* record) {
  if (!record) return intAtom(0);
  ScriptValueWriter writer(record->toplevel(), 0);
  bool empty = false;
  const int32_t length = storage::writeSharedObjectFile(*record, writer, &empty);
  return numberAtom(p->collector(), empty ? 0 : length);
}

}  // namespace

// The two "#SharedObjects" directories whose backup exclusion preventBackup keeps: the documents
// directory's and the application storage directory's (when the running content's policy gives one).
std::vector<std::string> sharedObjectRoots(CorePlayer* p, QZgc::GCObject* security) {
  std::vector<std::string> out;
  storage::SharedObjectList* list = listOf(p);
  if (!list) return out;
  std::string documents;
  if (list->files().documentsDirectory(&documents)) out.push_back(documents + "/#SharedObjects");
  CurrentContextScope scope(p, security);
  storage::SharedObjectContext context = contextOf(p);
  if (!context.storageRoot.empty()) out.push_back(context.storageRoot + "/" + context.storageDomainDir);
  return out;
}

// ---- the dispatcher of legacy class 2106

void legacySharedObjectNative(NativeCallInfo& call) {
  CorePlayer* p = call.player;
  LegacyBridge* bridge = p ? p->legacyBridge() : nullptr;
  if (!bridge) return;
  const int32_t method = int32_t(int64_t(call.index));
  // The methods of the class itself: lookups, creation, and the domain calls.
  switch (method) {
    case kLookupLocal:
      call.result = lookupLocal(p, bridge, call);
      return;
    case kLookupRemote:
      call.result = lookupRemote(p, bridge, call);
      return;
    case kCreateLegacyLocal:
      call.result = createLegacyLocal(p, bridge, call);
      return;
    case kCreateLocal:
      call.result = createLocal(p, bridge, call);
      return;
    case kCreateRemote:
      call.result = createRemote(p, bridge, call);
      return;
    case kDeleteAll:
    case kGetDiskUsage:
      call.result = domainUsage(p, bridge, call, method == kDeleteAll);
      return;
    default:
      break;
  }
  // The record of the newer world's SharedObject whose twin this is, else of the legacy shared object.
  SharedObjectCore* record = recordOf(sharedObjectOfTwin(call.thisValue));
  if (!record && atomObject(call.thisValue) &&
      atomObject(call.thisValue)->kind == storage::kObjectSharedObject)
    record = dynamic_cast<SharedObjectCore*>(sharedDataRecordOf(atomObject(call.thisValue)));
  switch (method) {
    case kConnect: {
      SharedObjectConnection* connection =
          call.argc > 0 ? sharedObjectConnectionOf(atomObject(call.args[0])) : nullptr;
      std::string parameter;
      const bool hasParameter = call.argc > 1 && atomString(call.args[1]);
      if (hasParameter) parameter = textOf(bridge, call.args[1]);
      call.result =
          boolAtom(record && !record->isLocal() && connection &&
                   storage::connectSharedObject(*record, connection, hasParameter ? &parameter : nullptr));
      return;
    }
    case kSend:
      if (record && !record->isLocal()) storage::sendHandlerCall(*record, *bridge, call.args, call.argc);
      return;
    case kFlush: {
      if (!record || !record->isPersistentHere()) return;
      double minimum = 0;
      if (call.argc > 0 && (atomKind(call.args[0]) == kKindInteger || atomKind(call.args[0]) == kKindNumber))
        minimum = atomDouble(call.args[0]);
      if (!(minimum > 0)) minimum = 0;
      call.result = boolAtom(record->flush(false, minimum));
      return;
    }
    case kClose:
      if (!record) return;
      if (record->inCallback) {
        record->closePending = true;
      } else {
        record->close();
      }
      return;
    case kGetSize:
      call.result = imageSize(p, record);
      return;
    case kSetFps:
      if (!record || record->isLocal() || call.argc < 1) return;
      storage::setSendRate(*record, bridge->toNumber(call.args[0], false), framePeriodOf(p));
      return;
    case kClear:
      if (!record) return;
      record->resetData(true);
      record->version = 0;
      record->dirty = true;
      record->flush(true, 0);
      return;
    default:
      return;
  }
}

namespace {
const bool registered =
    (registerLegacyNativeClass(kLegacySharedObjectClass, &legacySharedObjectNative), true);
}  // namespace

// ---- SharedObjectObject

SharedObjectObject::SharedObjectObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : AVM1BridgeObject(vtable, delegate) {
  legacyClassId = kLegacySharedObjectClass;
  auto* toplevel = static_cast<PlayerToplevel*>(vtable->toplevel());
  if (auto* cls = dynamic_cast<SharedObjectClass*>(
          toplevel->platformClass(scripts_platform_ids::kClass_SharedObject)))
    objectEncoding = cls->defaultObjectEncoding;
}

SharedObjectObject::~SharedObjectObject() {
  if (auto* r = recordOf(this)) {
    r->forgetObject();
    delete r;
  }
}

bool SharedObjectObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  AVM1BridgeObject::gcTrace(gc, cursor);
  data_.trace(gc);
  client.trace(gc);
  return false;
}

bool SharedObjectObject::invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                                              korvex::ScriptObject* target, ScriptAtom* result) {
  if ((!target || target == this) && client) target = client;
  return AVM1BridgeObject::invokeScriptCallback(name, args, argc, target, result);
}

korvex::ScriptObject* SharedObjectObject::data() {
  if (!data_) resetData();
  return data_;
}

void SharedObjectObject::resetData() {
  korvex::ClassClosure* cls = toplevel()->objectClass();
  korvex::Atom argv[1] = {cls->toAtom()};
  data_ = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
}

korvex::ScriptObject* createSharedObjectInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<SharedObjectObject>(classObject);
}

// The RTMP layer's two entries into the player's list (net/rtmp/shared_object_connection.h).
void installSharedObjectMessageHandlers() {
  SharedObjectMessageHandlers handlers;
  handlers.read = [](CorePlayer* p, SharedObjectConnection* connection, uint8_t type, const uint8_t* body,
                     int32_t length) {
    if (storage::SharedObjectList* list = listOf(p))
      storage::readSharedObjectMessage(*list, connection, type, body, length);
  };
  handlers.disconnect = [](CorePlayer* p, SharedObjectConnection* connection) {
    storage::SharedObjectList* list = listOf(p);
    for (SharedObjectCore* core = list ? list->head : nullptr; core; core = core->next)
      if (core->connection == connection) storage::disconnectSharedObject(*core);
  };
  setSharedObjectMessageHandlers(handlers);
}

void installSharedObjects(PlayerParts& parts) {
  installSharedObjectMessageHandlers();
  parts.sharedObjectLists = [](CorePlayer* p) -> std::unique_ptr<coreplayer::SharedObjectList> {
    if (!p->fileManager()) return std::make_unique<coreplayer::SharedObjectList>();
    return std::make_unique<storage::SharedObjectList>(*p->fileManager());
  };
}

}  // namespace coreplayer

// ---- the natives of vexil.net::SharedObject

namespace scripts_platform::natives {

using coreplayer::CorePlayer;
using coreplayer::ScriptAtom;
using coreplayer::SharedObjectClass;
using coreplayer::SharedObjectObject;
using korvex::Atom;

namespace {

CorePlayer* playerOfObject(korvex::ScriptObject* self) {
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  return core ? core->player() : nullptr;
}

// The security context of the running code, else the player's.
QZgc::GCObject* callerContext(korvex::ScriptObject* self, CorePlayer* p) {
  coreplayer::PlayerCodeContext* context = coreplayer::currentCodeContext(self->core());
  return context && context->securityContext() ? context->securityContext() : p->currentSecurityContext;
}

korvex::String* latin1(korvex::ScriptObject* self, const char* text) {
  return self->core()->internStringLatin1(text);
}

[[noreturn]] void networkingNone(korvex::ScriptObject* self, CorePlayer* p, const char* api) {
  coreplayer::PlayerCodeContext* context = coreplayer::currentCodeContext(self->core());
  coreplayer::ScriptPlayer* movie = context ? context->movie() : p->rootMovie();
  korvex::String* url = self->core()->newStringUTF8Cstr(movie ? movie->url.c_str() : "");
  self->toplevel()->throwError(korvex::kSecurityErrorClass, coreplayer::kNetworkingNone, url,
                               latin1(self, api), latin1(self, "none"));
}

// A new SharedObject with its legacy twin, the wrapper made in the caller's security context.
SharedObjectObject* newTwinnedSharedObject(SharedObjectClass* self, CorePlayer* p, QZgc::GCObject* security) {
  korvex::Atom argv[1] = {self->toAtom()};
  auto* made = dynamic_cast<SharedObjectObject*>(
      reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(self->construct(0, argv))));
  if (!made) self->toplevel()->throwError(coreplayer::kCannotCreate);
  coreplayer::ScriptObjectWrapper* twin;
  {
    coreplayer::CurrentContextScope scope(p, security);
    twin = coreplayer::AVM1Bridge::wrapScriptObject(p, made);
  }
  made->legacyClassId = coreplayer::kLegacySharedObjectClass;
  made->setLegacyObject(twin);
  return made;
}

SharedObjectObject* checkedTwin(SharedObjectObject* self) {
  if (!self->legacyObject()) self->toplevel()->throwError(coreplayer::kInvalidSharedObject);
  return self;
}

}  // namespace

namespace {

// getLocal and getRemote: the name checked, the networking mode, then the lookup method of the dispatcher
// with (name, path, rest...); a found record's SharedObject answers, else a new one with its twin is made
// and the create method gets (twin, name, path, rest...); a refusal is #2134.
SharedObjectObject* findOrCreate(SharedObjectClass* self, korvex::String* name, korvex::String* path,
                                 std::initializer_list<ScriptAtom> rest, const char* api, int32_t lookup,
                                 int32_t create) {
  CorePlayer* p = playerOfObject(self);
  if (!p) self->toplevel()->throwError(coreplayer::kCannotCreate);
  if (p->allowNetworkingMode() == coreplayer::kNetworkingModeNone) networkingNone(self, p, api);
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  coreplayer::NativeHandler dispatcher = &coreplayer::legacySharedObjectNative;
  QZgc::GCObject* security = callerContext(self, p);
  std::vector<ScriptAtom> args = {
      coreplayer::kUndefinedValue, coreplayer::AVM1Bridge::toScriptAtom(core, name->toAtom(), nullptr),
      path ? coreplayer::AVM1Bridge::toScriptAtom(core, path->toAtom(), nullptr) : coreplayer::kNullValue};
  args.insert(args.end(), rest.begin(), rest.end());
  const int32_t argc = int32_t(args.size());
  ScriptAtom found = coreplayer::AVM1Bridge::callLegacyNative(p, security, dispatcher, nullptr, self, lookup,
                                                              &args[1], argc - 1);
  if (SharedObjectObject* known = coreplayer::sharedObjectOfTwin(found)) return known;
  SharedObjectObject* made = newTwinnedSharedObject(self, p, security);
  args[0] = coreplayer::objectAtom(made->legacyObject());
  ScriptAtom created = coreplayer::AVM1Bridge::callLegacyNative(p, security, dispatcher, nullptr, self,
                                                                create, args.data(), argc);
  if (!coreplayer::atomBool(created) || coreplayer::atomKind(created) != coreplayer::kKindBoolean)
    self->toplevel()->throwError(coreplayer::kCannotCreate);
  return made;
}

}  // namespace

SharedObjectObject* SharedObject_static_getLocal(SharedObjectClass* self, korvex::String* name,
                                                 korvex::String* localPath, bool secure) {
  if (!name) self->toplevel()->throwNullArgumentError("name");
  return findOrCreate(self, name, localPath, {coreplayer::boolAtom(secure)}, "SharedObject.getLocal",
                      coreplayer::kLookupLocal, coreplayer::kCreateLocal);
}

SharedObjectObject* SharedObject_static_getRemote(SharedObjectClass* self, korvex::String* name,
                                                  korvex::String* remotePath, Atom persistence, bool secure) {
  if (!name) self->toplevel()->throwNullArgumentError("name");
  if (!korvex::isBoolean(persistence) && !(korvex::isString(persistence) && !korvex::isNull(persistence)))
    self->toplevel()->throwError(korvex::kArgumentErrorClass, coreplayer::kIncorrectType, latin1(self, "2"),
                                 latin1(self, "String or Boolean"));
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  if (!core) self->toplevel()->throwError(coreplayer::kCannotCreate);
  return findOrCreate(
      self, name, remotePath,
      {coreplayer::AVM1Bridge::toScriptAtom(core, persistence, nullptr), coreplayer::boolAtom(secure)},
      "SharedObject.getRemote", coreplayer::kLookupRemote, coreplayer::kCreateRemote);
}

namespace {

// deleteAll and getDiskUsage: the dispatcher's 206 or 207 with the url in the caller's context; a number
// answers, anything else is #2014.
int32_t domainCall(SharedObjectClass* self, korvex::String* url, int32_t method) {
  if (!url) self->toplevel()->throwNullArgumentError("url");
  CorePlayer* p = playerOfObject(self);
  if (!p) self->toplevel()->throwIllegalOperationError(coreplayer::kNotAvailable);
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  ScriptAtom arg = coreplayer::AVM1Bridge::toScriptAtom(core, url->toAtom(), nullptr);
  ScriptAtom answer = coreplayer::AVM1Bridge::callLegacyNative(
      p, callerContext(self, p), &coreplayer::legacySharedObjectNative, nullptr, self, method, &arg, 1);
  const int32_t kind = coreplayer::atomKind(answer);
  if (kind != coreplayer::kKindInteger && kind != coreplayer::kKindNumber)
    self->toplevel()->throwIllegalOperationError(coreplayer::kNotAvailable);
  return int32_t(coreplayer::atomDouble(answer));
}

}  // namespace

int32_t SharedObject_static_deleteAll(SharedObjectClass* self, korvex::String* url) {
  return domainCall(self, url, coreplayer::kDeleteAll);
}

int32_t SharedObject_static_getDiskUsage(SharedObjectClass* self, korvex::String* url) {
  return domainCall(self, url, coreplayer::kGetDiskUsage);
}

uint32_t SharedObject_static_get_defaultObjectEncoding(SharedObjectClass* self) {
  return self->defaultObjectEncoding;
}

void SharedObject_static_set_defaultObjectEncoding(SharedObjectClass* self, uint32_t version) {
  if (version != 0 && version != 3)
    self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "version");
  self->defaultObjectEncoding = version;
}

namespace {

// The backup mark counts from SWF version level 29 on.
bool backupLevel(CorePlayer* p) {
  coreplayer::ScriptPlayer* root = p ? p->rootMovie() : nullptr;
  return root && int32_t(root->swfVersion) >= coreplayer::kBackupLevel;
}

}  // namespace

bool SharedObject_static_private_get_preventBackupImpl(SharedObjectClass* self) {
  CorePlayer* p = playerOfObject(self);
  if (!backupLevel(p)) return false;
  host::CTFileManager& files = *p->fileManager();
  std::vector<std::string> roots = coreplayer::sharedObjectRoots(p, callerContext(self, p));
  // A directory that does not exist (or is not known) counts as the stored flag.
  bool all = roots.size() == 2 || self->preventBackup;
  for (const std::string& dir : roots)
    all = all && (files.exists(dir) ? files.isExcludedFromBackup(dir) : self->preventBackup);
  return all;
}

void SharedObject_static_private_set_preventBackupImpl(SharedObjectClass* self, bool value) {
  self->preventBackup = value;
  CorePlayer* p = playerOfObject(self);
  if (!backupLevel(p)) return;
  host::CTFileManager& files = *p->fileManager();
  for (const std::string& dir : coreplayer::sharedObjectRoots(p, callerContext(self, p)))
    if (files.exists(dir)) files.setExcludedFromBackup(dir, value);
}

Atom SharedObject_get_data(SharedObjectObject* self) {
  return self->data()->toAtom();
}

// A remote object's encoding is its connection's while attached, else the connections' default (3).
uint32_t SharedObject_get_objectEncoding(SharedObjectObject* self) {
  coreplayer::storage::SharedObjectCore* record = checkedTwin(self)->record;
  if (record && !record->isLocal()) return record->connection ? record->connection->objectEncoding() : 3;
  return self->objectEncoding;
}

void SharedObject_set_objectEncoding(SharedObjectObject* self, uint32_t version) {
  if (version != 0 && version != 3)
    self->toplevel()->throwArgumentErrorName(korvex::kInvalidEnumError, "objectEncoding");
  coreplayer::storage::SharedObjectCore* record = checkedTwin(self)->record;
  if (record && !record->isLocal())
    self->toplevel()->throwError(korvex::kReferenceErrorClass, coreplayer::kReadOnlyProperty,
                                 latin1(self, "objectEncoding"), latin1(self, "vexil.net::SharedObject"));
  self->objectEncoding = version;
}

Atom SharedObject_get_client(SharedObjectObject* self) {
  return self->client ? self->client->toAtom() : self->toAtom();
}

void SharedObject_set_client(SharedObjectObject* self, Atom object) {
  if (!korvex::isObject(object) || korvex::isNull(object))
    self->toplevel()->throwTypeError(coreplayer::kInvalidParameter);
  auto* target = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(object));
  self->client = target == self ? nullptr : target;
}

void SharedObject_setDirty(SharedObjectObject* self, korvex::String* propertyName) {
  if (!propertyName) self->toplevel()->throwNullArgumentError("propertyName");
  checkedTwin(self);
  uint8_t& state = self->pending[coreplayer::ScriptSharedObjectRecord::utf8(propertyName)];
  state |= 1;
  if (coreplayer::storage::SharedObjectCore* record = self->record) {
    if (record->isPersistentHere()) record->dirty = true;
    if (!record->isLocal()) record->needsSync = true;
  }
}

Atom SharedObject_private_invoke(SharedObjectObject* self, uint32_t index, Atom* args, uint32_t argsCount) {
  return self->invoke(index, args, argsCount);
}

Atom SharedObject_private_invokeWithArgsArray(SharedObjectObject* self, uint32_t index,
                                              korvex::ArrayObject* args) {
  return self->invokeWithArgsArray(index, args);
}

}  // namespace scripts_platform::natives
