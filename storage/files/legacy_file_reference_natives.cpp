// The legacy interpreter's FileReference (native class 2205) and FileReferenceList (13): the constructor
// gives a reference its read-only properties and its core, and browse, upload, download, cancel and the
// property reads map onto the core and the player's file-reference manager under the administrator's
// settings and the user-action rule; a list's browse makes a reference of each chosen file. Outcomes reach
// the objects' listeners through the core's event table.
#include <memory>
#include <string>
#include <vector>

#include "net/filereference/file_upload.h"
#include "net/security/security_access.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "net/url/url_resolution.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/globals/admin_settings.h"
#include "player/core/file/file_reference_manager.h"
#include "player/core/file/file_type_filters.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/legacy/native_classes.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_globals.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"

namespace coreplayer {

namespace {

constexpr int32_t kLegacyFileReferenceClass = 2205;
constexpr int32_t kLegacyFileReferenceListClass = 13;
// The legacy object kind of a file reference.
constexpr uint8_t kObjectFileReference = 47;

enum Method : int32_t {
  kBrowse = 0,
  kUpload = 1,
  kDownload = 2,
  kCancel = 3,
  kConstruct = 200,
  kName = 300,
  kType = 301,
  kSize = 303,
  kCreator = 307,
  kPostDataGet = 309,
  kPostDataSet = 310,
  // The setter of the read-only properties: a method the dispatcher does not know.
  kReadOnly = 399,
};

std::string legacyText(LegacyBridge& bridge, ScriptAtom value) {
  char* text = bridge.atomToCString(value);
  std::string out = text ? text : "";
  if (text) QZgc::systemFree(text);
  return out;
}

// The legacy object behind a core, forgotten when the object goes (its release hook).
class LegacyFileReferenceOwner final : public FileReferenceOwner {
 public:
  LegacyFileReferenceOwner(CorePlayer* player, ScriptObject* object) : player_(player), object_(object) {}
  ~LegacyFileReferenceOwner() override {
    if (object_ && !object_->isDestroyed()) object_->setReleaseHook(nullptr);
  }
  void forget() { object_ = nullptr; }

  bool alive() override { return object_ && !object_->isDestroyed(); }
  bool isLegacy() const override { return true; }
  void broadcast(const char* method, const char* secondArgument) override {
    if (!alive()) return;
    LegacyBridge& bridge = *player_->legacyBridge();
    const ScriptAtom args[2] = {
        objectAtom(object_),
        secondArgument ? bridge.cstringToNameAtom(secondArgument, ownerVersion()) : kUndefinedValue};
    bridge.broadcastMessageByName(object_, method, args, secondArgument ? 2 : 1, false);
  }
  void broadcastStatus(const char* method, int32_t status) override {
    if (!alive()) return;
    const ScriptAtom args[2] = {objectAtom(object_), intAtom(status)};
    player_->legacyBridge()->broadcastMessageByName(object_, method, args, 2, false);
  }
  void dispatchEvent(const char*) override {}
  void dispatchIOError(int32_t, const std::string&) override {}
  void dispatchSecurityError(int32_t, const std::string&, const std::string&) override {}
  void dispatchPermissionStatus(const char*) override {}
  void dispatchProgress(uint32_t done, uint32_t total) override {
    if (!alive()) return;
    const ScriptAtom args[3] = {objectAtom(object_), numberAtom(player_->gc, done),
                                numberAtom(player_->gc, total)};
    player_->legacyBridge()->broadcastMessageByName(object_, "onProgress", args, 3, false);
  }
  std::string ownerUrl() override {
    const SecurityContext* c = context();
    return c ? c->getUrlText() : "";
  }
  int32_t ownerVersion() override {
    const SecurityContext* c = context();
    return c ? c->version() : player_->contentVersion();
  }
  bool ownerIsScriptVm() override { return false; }

  SecurityContext* context() const {
    return object_ ? SecurityContext::from(object_->getSecurityContext()) : nullptr;
  }
  std::string postData;

 private:
  CorePlayer* player_;
  ScriptObject* object_;
};

FileReferenceCore* legacyCore(ScriptObject* object) {
  if (!object || object->kind != kObjectFileReference) return nullptr;
  ObjectAuxiliary* aux = object->auxiliaryRecord(false);
  return aux ? reinterpret_cast<FileReferenceCore*>(aux->nativeData()) : nullptr;
}

LegacyFileReferenceOwner* legacyOwner(FileReferenceCore* core) {
  return static_cast<LegacyFileReferenceOwner*>(core->owner());
}

void referenceReleased(ScriptObject*, uintptr_t nativeData) {
  auto* core = reinterpret_cast<FileReferenceCore*>(nativeData);
  if (core && core->owner()) legacyOwner(core)->forget();
}

void constructReference(NativeCallInfo& call, ScriptObject* object) {
  CorePlayer* p = call.player;
  FileReferenceManager* manager = p->fileReferenceManager();
  if (!manager || legacyCore(object)) return;
  LegacyBridge& bridge = *p->legacyBridge();
  const int32_t version = p->contentVersion();
  const struct {
    const char* name;
    int32_t getter;
    int32_t setter;
  } properties[] = {{"name", kName, kReadOnly},
                    {"type", kType, kReadOnly},
                    {"size", kSize, kReadOnly},
                    {"creator", kCreator, kReadOnly},
                    {"postData", kPostDataGet, kPostDataSet}};
  for (const auto& property : properties)
    object->addNativeProperty(bridge.cstringToNameAtom(property.name, version),
                              legacyNativeClass(kLegacyFileReferenceClass), uint64_t(property.getter),
                              uint64_t(property.setter), 0);
  FileReferenceCore* core = manager->newCore(std::make_unique<LegacyFileReferenceOwner>(p, object));
  object->kind = kObjectFileReference;
  object->setNativeData(reinterpret_cast<uintptr_t>(core));
  object->setReleaseHook(&referenceReleased);
}

// The administrator's switches for the object's movie: uploads, downloads, and whether anything at all may
// be done (local file reading allowed, and uploads or downloads).
struct Switches {
  bool upload = true;
  bool download = true;
  bool any = true;
};

Switches adminSwitches(CorePlayer* p, const SecurityContext* context) {
  host::SecurityDomainInfo domain;
  domain.applicationSandbox = context && context->getSandboxType() == SecurityAccess::kApplication;
  const host::AdminSettings& admin = p->globals->host().admin();
  Switches s;
  s.upload = !host::isFileUploadDisabled(admin, &domain);
  s.download = !host::isFileDownloadDisabled(admin, &domain);
  s.any = !host::isLocalFileReadDisabled(admin, &domain) && (s.upload || s.download);
  return s;
}

bool legacyUserAction(CorePlayer* p, SecurityContext* context) {
  const std::shared_ptr<UrlSecurityContext> view = SecurityContextUrlView::create(p->gc, context);
  return p->isUserActionAllowed(view.get());
}

bool legacyNavigationAllowed(CorePlayer* p, SecurityContext* context, const std::string& url) {
  UrlAccessHost host;
  host.networkingMode = p->allowNetworkingMode();
  const std::shared_ptr<UrlSecurityContext> view = SecurityContextUrlView::create(p->gc, context);
  return checkNavigateUrlScheme(host, url.c_str(), view.get(), kDataRequest, false) == kUrlAllowed;
}

// A type list of the legacy world (copied to plain values first): its elements' description, extension
// and macType.
std::optional<FileFilterList> legacyTypeFilters(LegacyBridge& bridge, ScriptAtom list) {
  ScriptAtom copy = list;
  bridge.copyFileFilters(&copy);
  ScriptObject* array = atomObject(copy);
  if (!array) return std::nullopt;
  const int32_t count = std::max(0, bridge.arrayLength(array));
  std::vector<TypeFilterElement> elements;
  for (int32_t i = 0; i < count && size_t(i) < kMaxTypeFilters + 1; i++) {
    ScriptAtom value = kUndefinedValue;
    array->getElement(i, &value);
    TypeFilterElement e;
    if (ScriptObject* filter = atomObject(plainAtom(value))) {
      e.isObject = true;
      for (auto [name, slot] : {std::pair{"description", &e.description},
                                std::pair{"extension", &e.extension}, std::pair{"macType", &e.macType}}) {
        ScriptAtom v = kUndefinedValue;
        if (bridge.getPropertyByName(filter, name, &v, 0, nullptr) && atomString(plainAtom(v)))
          *slot = legacyText(bridge, plainAtom(v));
      }
    }
    elements.push_back(std::move(e));
  }
  return buildFileFilters(elements);
}

void legacyUpload(NativeCallInfo& call, FileReferenceCore* core, const Switches& allowed) {
  CorePlayer* p = call.player;
  LegacyBridge& bridge = *p->legacyBridge();
  call.result = kFalseValue;
  if (!allowed.upload || !(core->fileFlags & FileReferenceCore::kChosenByUser) || call.argc < 1) return;
  std::string field = "Filedata";
  if (call.argc >= 2) {
    field = legacyText(bridge, plainAtom(call.args[1]));
    if (field.empty() || field == "null") return;
  }
  LegacyFileReferenceOwner* owner = legacyOwner(core);
  SecurityContext* context = owner->context();
  const std::string text = legacyText(bridge, plainAtom(call.args[0]));
  const UrlResolution url(text.c_str(), context ? &context->getRootUrl() : nullptr, true);
  if (text.empty() || url.kind != UrlResolution::kHttp) {
    core->dispatchEvent(FileReferenceCore::kUploadFailed, FileReferenceCore::kIOFailure);
    return;
  }
  const std::string resolved = url.url.c_str();
  if (!legacyNavigationAllowed(p, context, resolved)) {
    core->dispatchEvent(FileReferenceCore::kUploadFailed, FileReferenceCore::kSecurityRefusal);
    return;
  }
  UploadRequest request;
  request.url = resolved;
  request.fieldName = field;
  request.postVariables = owner->postData;
  request.version = owner->ownerVersion();
  request.useCodepage = p->useCodePage;
  startUploadCheck(core, context, std::move(request));
  call.result = kTrueValue;
}

void legacyDownload(NativeCallInfo& call, FileReferenceCore* core, const Switches& allowed) {
  CorePlayer* p = call.player;
  LegacyBridge& bridge = *p->legacyBridge();
  SecurityContext* context = legacyOwner(core)->context();
  call.result = kFalseValue;
  if (!allowed.download || !legacyUserAction(p, context) || call.argc < 1) return;
  const std::string text = legacyText(bridge, plainAtom(call.args[0]));
  if (text.empty()) return;
  if (call.argc >= 2 && !isValidFileName(legacyText(bridge, plainAtom(call.args[1])))) return;
  const UrlResolution url(text.c_str(), context ? &context->getRootUrl() : nullptr, true);
  if (!legacyNavigationAllowed(p, context, url.url.c_str())) {
    core->dispatchEvent(FileReferenceCore::kDownloadFailed, FileReferenceCore::kSecurityRefusal);
    return;
  }
  // This platform's manager downloads nothing: its start shows its alert and answers 0.
  FileReferenceManager* manager = p->fileReferenceManager();
  call.result = boolAtom(manager && manager->startDownload(core, text.c_str(), context) == 1);
}

void legacyBrowse(NativeCallInfo& call, FileReferenceCore* core, const Switches& allowed) {
  CorePlayer* p = call.player;
  call.result = kFalseValue;
  if (!allowed.upload || p->allowNetworkingMode() == 2 || !legacyUserAction(p, legacyOwner(core)->context()))
    return;
  std::optional<FileFilterList> filters;
  if (call.argc > 0) {
    if (!atomObject(plainAtom(call.args[0]))) return;
    filters = legacyTypeFilters(*p->legacyBridge(), plainAtom(call.args[0]));
    if (!filters) return;
  }
  call.result = boolAtom(p->fileReferenceManager()->startBrowse(core, std::move(filters)) == 1);
}

void FileReferenceDispatch(NativeCallInfo& call) {
  CorePlayer* p = call.player;
  if (!p || !p->legacyBridge()) return;
  ScriptObject* self = atomObject(call.thisValue);
  if (!self) return;
  const int32_t id = int32_t(call.index);
  if (id == kConstruct) {
    constructReference(call, self);
    return;
  }
  FileReferenceCore* core = legacyCore(self);
  if (!core || !core->owner()) return;
  const Switches allowed = adminSwitches(p, legacyOwner(core)->context());
  if (!allowed.any) {
    call.result = kFalseValue;
    return;
  }
  LegacyBridge& bridge = *p->legacyBridge();
  const int32_t version = p->contentVersion();
  switch (id) {
    case kBrowse:
      legacyBrowse(call, core, allowed);
      return;
    case kUpload:
      legacyUpload(call, core, allowed);
      return;
    case kDownload:
      legacyDownload(call, core, allowed);
      return;
    case kCancel:
      core->cancel(false);
      return;
    case kName:
      if (core->name()) call.result = bridge.cstringToNameAtom(core->name(), version);
      return;
    case kType:
      if (core->path() && !core->fileType().empty())
        call.result = bridge.cstringToNameAtom(core->fileType().c_str(), version);
      return;
    case kSize: {
      int64_t size = 0;
      if (core->path() && p->fileManager() && p->fileManager()->getFileSize(core->path(), &size))
        call.result = numberAtom(p->gc, double(size));
      return;
    }
    case kCreator: {
      const uint32_t code =
          core->path() && p->fileManager() ? p->fileManager()->getCreatorCode(core->path()) : 0;
      const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
      if (code != 0) call.result = bridge.cstringToNameAtom(text, version);
      return;
    }
    case kPostDataGet:
      call.result = bridge.cstringToNameAtom(legacyOwner(core)->postData.c_str(), version);
      return;
    case kPostDataSet: {
      if (call.argc < 1) return;
      const std::string text = legacyText(bridge, plainAtom(call.args[0]));
      if (!text.empty() && text != "null") legacyOwner(core)->postData = text;
      return;
    }
    default:
      return;
  }
}

// A legacy object kept alive while a browse of its list runs.
class HeldLegacyObject final : public QZgc::GCRoot {
 public:
  HeldLegacyObject(QZgc::GC* gc, ScriptObject* object) : QZgc::GCRoot(gc, true), object_(object) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    if (object_) gc->markItem(object_);
    return false;
  }
  ScriptObject* object() const { return object_; }

 private:
  ScriptObject* object_;
};

// The legacy FileReferenceList being browsed: each chosen path becomes a new legacy FileReference of its
// "fileList", and its listeners hear "onSelect" or "onCancel" with the list.
class LegacyFileList final : public FileListTarget {
 public:
  LegacyFileList(CorePlayer* player, ScriptObject* list, ScriptObject* files)
      : player_(player), list_(player->gc, list), files_(player->gc, files) {}

  FileReferenceCore* addChosenFile(const std::string& path) override {
    ScriptObject* list = list_.object();
    if (!list || list->isDestroyed()) return nullptr;
    LegacyBridge& bridge = *player_->legacyBridge();
    ScriptObject* reference = bridge.createScriptObject();
    reference->setSecurityContext(list->getSecurityContext(), nullptr);
    bridge.attachClassByName(reference, "vexil.net.FileReference", false);
    NativeCallInfo call{};
    call.player = player_;
    constructReference(call, reference);
    FileReferenceCore* core = legacyCore(reference);
    if (!core) return nullptr;
    core->setPath(duplicateString(path.c_str()));
    core->setName(duplicateString(fileNameOfPath(path.c_str()).c_str()));
    core->fileFlags = 3;
    files_.object()->pushElement(objectAtom(reference), 0);
    return core;
  }
  void dispatchBrowseEvent(int32_t code) override {
    ScriptObject* list = list_.object();
    if (!list || list->isDestroyed()) return;
    const ScriptAtom args[1] = {objectAtom(list)};
    player_->legacyBridge()->broadcastMessageByName(list, code == 0 ? "onSelect" : "onCancel", args, 1,
                                                    false);
  }

 private:
  CorePlayer* player_;
  HeldLegacyObject list_;
  HeldLegacyObject files_;
};

// The legacy FileReferenceList's native (class 13): browse (method 0) with an optional type list.
void FileReferenceListDispatch(NativeCallInfo& call) {
  CorePlayer* p = call.player;
  ScriptObject* self = atomObject(call.thisValue);
  if (!p || !p->legacyBridge() || !self || call.index != kBrowse) return;
  SecurityContext* context = SecurityContext::from(self->getSecurityContext());
  const Switches allowed = adminSwitches(p, context);
  call.result = kFalseValue;
  if (!allowed.any || !allowed.upload) return;
  call.result = kUndefinedValue;
  if (p->allowNetworkingMode() == 2 || !legacyUserAction(p, context)) return;
  LegacyBridge& bridge = *p->legacyBridge();
  std::optional<FileFilterList> filters;
  if (call.argc > 0) {
    if (atomObject(plainAtom(call.args[0]))) filters = legacyTypeFilters(bridge, plainAtom(call.args[0]));
    if (!filters) {
      call.result = kFalseValue;
      return;
    }
  }
  ScriptObject* files = bridge.newArray(0);
  self->setSlot(bridge.cstringToNameAtom("fileList", p->contentVersion()), objectAtom(files), 0);
  FileReferenceManager* manager = p->fileReferenceManager();
  call.result = boolAtom(manager && manager->startListBrowse(std::make_unique<LegacyFileList>(p, self, files),
                                                             std::move(filters)) == 1);
}

const bool kFileReferenceLinked =
    registerLegacyNativeClass(kLegacyFileReferenceClass, &FileReferenceDispatch);
const bool kFileReferenceListLinked =
    registerLegacyNativeClass(kLegacyFileReferenceListClass, &FileReferenceListDispatch);

}  // namespace

}  // namespace coreplayer
