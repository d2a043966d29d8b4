// The natives of vexil.net::FileReference over its FileReferenceCore: the core is made on first use for the
// object (a File's with the File's path, as if chosen), reports to the object through a script owner, and
// goes with the object. Browse, download (this platform downloads nothing: it shows its alert), load, save,
// cancel, the permission request and the getters of the chosen file are here; the core and its manager
// (player/core/file) do the work.
//
// While a browse, load or save runs the object is held by a root of the owner, so that a script may drop
// its last reference and still hear the outcome; the ByteArrays that load fills and save reads are held
// by roots of their own while the core uses them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "natives/net/url_request_object.h"
#include "net/filereference/file_upload.h"
#include "net/security/security_access.h"
#include "net/security/security_context.h"
#include "net/security/security_context_url_view.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/globals/admin_settings.h"
#include "player/core/avm/held_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/file/file_reference_manager.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "player/core/util/c_string.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_filter_object.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "vm/core/date_arithmetic.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/date_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kLoadNotAvailable = 2014;
constexpr int32_t kNoFileToUse = 2037;
constexpr int32_t kBrowseOpen = 2041;
constexpr int32_t kBadDefaultName = 2087;
constexpr int32_t kBadTypeFilters = 2097;
constexpr int32_t kOperationRunning = 2174;
constexpr int32_t kUserActionNeeded = 2176;
constexpr int32_t kAdminForbids = 2086;
constexpr int32_t kByteArrayData = 2127;
constexpr int32_t kNotHttp = 2039;
constexpr int32_t kIOFailed = 2038;
constexpr int32_t kBadMethod = 2004;
constexpr int32_t kEmptyFieldName = 2085;
// The file flags' bits: the chosen file may be uploaded, loaded.
constexpr uint8_t kMayLoad = 0x02;
// The script world's type lists may be this long (the legacy world's stop at kMaxTypeFilters).
constexpr size_t kMaxScriptTypeFilters = 1048576;

// The ByteArray of a load or a save.
class ScriptByteArray final : public FileByteTarget, public FileByteSource {
 public:
  explicit ScriptByteArray(korvex::ByteArrayObject* bytes) : held_(bytes), bytes_(bytes) {}
  korvex::ByteArrayObject* object() const { return bytes_; }

  // A script error of the reservation (out of memory) is reported as uncaught for the array's owner.
  bool reserve(uint32_t total) override {
    korvex::Exception* caught = nullptr;
    return bytes_->array().tryEnsureCapacity(total, &caught);
  }
  void write(const uint8_t* bytes, uint32_t count) override { bytes_->array().write(bytes, count); }
  void rewind() override { bytes_->array().setPosition(0); }
  uint32_t length() override { return bytes_->array().length(); }
  void read(uint32_t offset, uint8_t* out, uint32_t count) override {
    bytes_->array().setPosition(offset);
    bytes_->array().read(out, count);
  }

 private:
  HeldObject held_;
  korvex::ByteArrayObject* bytes_;
};

// The script object behind a core. The object destroys its core before it goes, so it is alive for as long
// as the core can ask.
class ScriptFileReferenceOwner final : public FileReferenceOwner {
 public:
  ScriptFileReferenceOwner(FileReferenceObject* object, const SecurityContext* context)
      : object_(object),
        url_(context ? context->getUrlText() : ""),
        version_(context ? context->version() : 0),
        scriptVm_(!context || context->isActionScript3()) {}

  bool alive() override { return true; }
  bool isLegacy() const override { return false; }
  void broadcast(const char*, const char*) override {}
  void dispatchEvent(const char* type) override { dispatchSimpleEvent(object_, intern(type), false, false); }
  void dispatchIOError(int32_t errorId, const std::string& text) override {
    object_->dispatchIOErrorEvent(core()->constantString(kConstIOError), false, false, errorId,
                                  text.empty() ? nullptr : stringOf(text));
  }
  void dispatchSecurityError(int32_t errorId, const std::string& ownerUrl,
                             const std::string& targetUrl) override {
    object_->dispatchSecurityErrorEvent(errorId, stringOf(ownerUrl), stringOf(targetUrl), nullptr);
  }
  void dispatchPermissionStatus(const char* status) override {
    object_->dispatchPermissionEvent(core()->constantString(kConstPermissionStatus), false, false,
                                     intern(status));
  }
  void dispatchProgress(uint32_t done, uint32_t total) override {
    object_->dispatchProgressEvent(core()->constantString(kConstProgress), false, false, done, total);
  }
  void dispatchHttpStatus(const char* type, int32_t status, const std::string& url,
                          const std::string& headers, const std::string& location) override {
    if (std::strcmp(type, "httpResponseStatus") == 0) {
      object_->deliverHttpStatus(uint32_t(status), stringOf(url), stringOf(location.empty() ? url : location),
                                 stringOf(headers));
      return;
    }
    object_->dispatchHTTPStatusEvent(intern(type), false, false, status, url.c_str(),
                                     (location.empty() ? url : location).c_str());
  }
  void dispatchData(const char* type, const std::string& data) override {
    object_->dispatchDataEvent(intern(type), false, false, stringOf(data));
  }
  bool hasListener(const char* type) override { return object_->hasListenersFor(intern(type), false); }
  std::string ownerUrl() override { return url_; }
  int32_t ownerVersion() override { return version_; }
  bool ownerIsScriptVm() override { return scriptVm_; }
  void releaseTransferRefs() override { held_.reset(); }

  // Keeps the object alive until releaseTransferRefs.
  void hold() {
    if (!held_) held_ = std::make_unique<HeldObject>(object_);
  }

 private:
  PlayerAvmCore* core() const { return playerCoreOf(object_); }
  korvex::String* intern(const char* text) { return core()->internStringLatin1(text); }
  korvex::String* stringOf(const std::string& text) {
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
  }

  FileReferenceObject* object_;
  std::string url_;
  int32_t version_;
  bool scriptVm_;
  std::unique_ptr<HeldObject> held_;
};

ScriptFileReferenceOwner* ownerOf(FileReferenceCore* core) {
  return static_cast<ScriptFileReferenceOwner*>(core->owner());
}

FileReferenceManager* managerOf(FileReferenceObject* self) {
  return playerCoreOf(self)->player()->fileReferenceManager();
}

// The object's core, made on first use. A reference with a native path of its own (a File) hands it to the
// core as a chosen file, with all four use flags.
FileReferenceCore* coreOf(FileReferenceObject* self, const SecurityContext* owner = nullptr) {
  if (!self->fileCore) {
    if (!owner) owner = callingSecurityContext(playerCoreOf(self));
    self->fileCore = managerOf(self)->newCore(std::make_unique<ScriptFileReferenceOwner>(self, owner));
  }
  FileReferenceCore* core = self->fileCore;
  if (self->hasPath() && (!core->path() || self->path() != core->path())) {
    core->clearFileInfo();
    core->setPath(duplicateString(self->path().c_str()));
    core->setName(duplicateString(fileNameOfPath(self->path().c_str()).c_str()));
    core->fileFlags = uint8_t(self->flags() | 0x0F);
    if (core->manager) core->manager->activate(core);
  }
  return core;
}

bool isVersion10(FileReferenceCore* core) {
  return core->owner()->ownerVersion() >= 10;
}

[[noreturn]] void throwIllegalOperation(korvex::ScriptObject* self, int32_t id) {
  self->toplevel()->throwIllegalOperationError(id);
}

void requireVersion10(FileReferenceObject* self, FileReferenceCore* core) {
  if (!isVersion10(core)) throwIllegalOperation(self, kLoadNotAvailable);
}

// The administrator's setting for uploads (and loads, which read a local file into the content) or for
// downloads (and saves, which write one); code of the application sandbox is exempt.
void requireAdminAllows(EventDispatcherObject* self, bool download) {
  PlayerAvmCore* core = playerCoreOf(self);
  const SecurityContext* caller = callingSecurityContext(core);
  host::SecurityDomainInfo domain;
  domain.applicationSandbox = caller && caller->getSandboxType() == SecurityAccess::kApplication;
  const host::AdminSettings& admin = core->player()->globals->host().admin();
  if (download ? host::isFileDownloadDisabled(admin, &domain) : host::isFileUploadDisabled(admin, &domain))
    throwIllegalOperation(self, kAdminForbids);
}

// For content of version 10 and above one operation at a time: busy is 2174, else the operation is set.
void beginOperation(FileReferenceObject* self, FileReferenceCore* core, int32_t operation) {
  if (!isVersion10(core)) return;
  if (!core->beginOperation(operation)) throwIllegalOperation(self, kOperationRunning);
}

void requireUserAction(EventDispatcherObject* self) {
  PlayerAvmCore* core = playerCoreOf(self);
  std::shared_ptr<UrlSecurityContext> caller =
      SecurityContextUrlView::create(core->gc(), callingSecurityContext(core));
  if (!core->player()->isUserActionAllowed(caller.get())) throwIllegalOperation(self, kUserActionNeeded);
}

// The dialog's filters from an Array of FileFilter objects: none for null or an empty Array. Of at most
// 2^20 elements, the first must be a FileFilter with a description and an extension, and the filters are
// taken up to the first element that is not one; a macType on some of them but not all (or an empty one)
// is ArgumentError 2097, as a bad first element is.
std::optional<FileFilterList> filtersOf(EventDispatcherObject* self, korvex::ArrayObject* list) {
  if (!list || list->getLength() == 0) return std::nullopt;
  const uint32_t count = uint32_t(std::min<size_t>(list->getLength(), kMaxScriptTypeFilters));
  std::vector<TypeFilterElement> taken;
  for (uint32_t i = 0; i < count; i++) {
    const korvex::Atom element = list->getUintProperty(i);
    auto* filter = korvex::isObject(element)
                       ? dynamic_cast<FileFilterObject*>(
                             reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(element)))
                       : nullptr;
    TypeFilterElement e;
    if (filter) {
      e.isObject = true;
      if (filter->description.get()) e.description = utf8Of(filter->description.get());
      if (filter->extension.get()) e.extension = utf8Of(filter->extension.get());
      if (filter->macType.get() && filter->macType.get()->length() > 0)
        e.macType = utf8Of(filter->macType.get());
    }
    const bool usable =
        filter && e.description && !e.description->empty() && e.extension && !e.extension->empty();
    if (!usable) break;
    taken.push_back(std::move(e));
  }
  std::optional<FileFilterList> filters = buildFileFilters(taken, kMaxScriptTypeFilters);
  if (!filters) self->toplevel()->throwArgumentError(kBadTypeFilters);
  return filters;
}

// The file's creation or modification time as a Date (TimeClip'ed); a failed query is IOError with the
// file system's error id.
korvex::DateObject* fileDate(FileReferenceObject* self, bool creation) {
  FileReferenceCore* core = coreOf(self);
  if (!core->path()) throwIllegalOperation(self, kNoFileToUse);
  host::CTFileManager* files = playerCoreOf(self)->player()->fileManager();
  double created = 0, modified = 0;
  if (!files->getTimes(core->path(), &created, &modified))
    self->toplevel()->throwIOError(files->getLastError());
  auto* dates =
      static_cast<korvex::DateClass*>(self->toplevel()->builtinClass(scripts_core_ids::kClass_Date));
  return dates->create(korvex::timeClip(creation ? created : modified));
}

// The list of a browse: each chosen path becomes a new FileReference made for the list's recorded context,
// chosen (flags 3), at the end of the list's Array. The list is held while its browse runs.
class ScriptFileList final : public FileListTarget {
 public:
  explicit ScriptFileList(FileReferenceListObject* list) : list_(list), held_(list) {}

  FileReferenceCore* addChosenFile(const std::string& path) override {
    PlayerAvmCore* core = playerCoreOf(list_);
    korvex::ClassClosure* cls = core->toplevel()->platformClass(scripts_platform_ids::kClass_FileReference);
    korvex::Atom argv[1] = {cls->toAtom()};
    auto* reference = reinterpret_cast<FileReferenceObject*>(korvex::atomPointer(cls->construct(0, argv)));
    FileReferenceCore* chosen = coreOf(reference, SecurityContext::from(list_->browseContext.get()));
    chosen->clearFileInfo();
    chosen->setPath(duplicateString(path.c_str()));
    chosen->setName(duplicateString(fileNameOfPath(path.c_str()).c_str()));
    chosen->setSelectionKind(3);
    static_cast<korvex::ArrayObject*>(list_->fileList.get())->push(reference->toAtom());
    return chosen;
  }
  void dispatchBrowseEvent(int32_t code) override {
    PlayerAvmCore* core = playerCoreOf(list_);
    dispatchSimpleEvent(list_,
                        code == 0 ? core->internStringLatin1("select") : core->constantString(kConstCancel),
                        false, false);
  }

 private:
  FileReferenceListObject* list_;
  HeldObject held_;
};

}  // namespace

bool FileReferenceListObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  fileList.trace(gc);
  browseContext.trace(gc);
  return false;
}

korvex::ScriptObject* createFileReferenceListInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<FileReferenceListObject>(classObject);
}

void releaseFileReferenceCore(FileReferenceObject* object) {
  FileReferenceCore* core = object->fileCore;
  object->fileCore = nullptr;
  if (core->manager) core->manager->removeCore(core);
  delete core;
}

namespace {

// The request's further header lines (from the first line break of its header text on); none when only the
// line break is left.
std::string furtherHeaderLines(const std::string& text) {
  const size_t end = text.find_first_of(std::string("\r\n\0", 3));
  if (end == std::string::npos) return {};
  std::string rest = text.substr(end);
  return rest == "\r\n" ? std::string() : rest;
}

std::string textOf(korvex::Atom value) {
  return korvex::isString(value) ? utf8Of(reinterpret_cast<korvex::String*>(korvex::atomPointer(value)))
                                 : std::string();
}

// upload (a multipart body of the file under the field name) and uploadUnencoded (the file alone).
void startUpload(FileReferenceObject* self, URLRequestObject* request, korvex::String* fieldName,
                 bool unencoded) {
  FileReferenceCore* core = coreOf(self);
  PlayerAvmCore* avm = playerCoreOf(self);
  requireAdminAllows(self, false);
  if (!request) self->toplevel()->throwNullArgumentError("request");
  const std::string method = textOf(request->method.get());
  const bool get = method == "GET" || method == "get";
  if (unencoded) {
    if (method.empty() || method == "GET") self->toplevel()->throwArgumentError(kBadMethod);
  } else {
    if (!fieldName) self->toplevel()->throwNullArgumentError("uploadDataFieldName");
    if (fieldName->length() == 0)
      self->toplevel()->throwArgumentErrorName(kEmptyFieldName, "uploadDataFieldName");
    if (!get && method != "POST" && method != "post") self->toplevel()->throwArgumentError(kBadMethod);
  }
  const korvex::Atom data = request->data.get();
  if (korvex::isObject(data) && dynamic_cast<korvex::ByteArrayObject*>(
                                    reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(data))))
    self->toplevel()->throwArgumentError(kByteArrayData);
  beginOperation(self, core, FileReferenceCore::kBrowseOrUpload);
  if (!(core->fileFlags & FileReferenceCore::kChosenByUser)) {
    core->endOperation();
    throwIllegalOperation(self, kNoFileToUse);
  }
  SecurityContext* caller = callingSecurityContext(avm);
  UrlResolution target;
  try {
    target = request->resolveForLoad(caller);
  } catch (...) {
    core->endOperation();
    throw;
  }
  const std::string url = target.url.c_str();
  UrlAccessHost host;
  host.networkingMode = avm->player()->allowNetworkingMode();
  const std::shared_ptr<UrlSecurityContext> view = SecurityContextUrlView::create(avm->gc(), caller);
  const int32_t check = checkNavigateUrlScheme(host, url.c_str(), view.get(), kDataRequest, false);
  if (check != kUrlAllowed) {
    core->endOperation();
    auto* top = static_cast<PlayerToplevel*>(self->toplevel());
    top->throwSecurityViolation(check, "FileReference.upload", caller ? caller->getUrlText() : "",
                                url.c_str());
    top->throwSecurityViolation(kUrlSchemeRefused, "FileReference.upload", caller ? caller->getUrlText() : "",
                                url.c_str());
  }
  if (target.kind != UrlResolution::kHttp) {
    core->endOperation();
    core->owner()->dispatchIOError(kNotHttp, url);
    return;
  }
  UploadRequest upload;
  upload.url = url;
  upload.unencoded = unencoded;
  upload.method = unencoded ? method : "POST";
  if ((unencoded || !get) && !korvex::isNullOrUndefined(data)) {
    korvex::StringUtf8Buffer text(avm->atomToString(data));
    upload.postVariables.assign(text.c_str(), size_t(text.length()));
  }
  if (!unencoded) upload.fieldName = utf8Of(fieldName);
  std::optional<RequestHeaderText> headers = request->buildHeaderText();
  const std::string headerText = headers ? headers->text : std::string();
  if (unencoded) {
    const std::string type = textOf(request->contentType.get());
    upload.headerText = !headerText.empty() ? headerText : (type.empty() ? "application/octet-stream" : type);
  } else {
    upload.headerText = furtherHeaderLines(headerText);
  }
  upload.userAgent = textOf(request->userAgent.get());
  upload.handleCookies = request->manageCookies;
  upload.version = core->owner()->ownerVersion();
  upload.useCodepage = avm->player()->useCodePage;
  ownerOf(core)->hold();
  startUploadCheck(core, caller, std::move(upload));
}

}  // namespace

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::FileReferenceCore;
using coreplayer::FileReferenceObject;

// Storage is always granted on this platform.
korvex::String* FileReference_static_get_permissionStatus(coreplayer::FileReferenceClass* self) {
  return coreplayer::playerCoreOf(self)->constantString(coreplayer::kConstGranted);
}

void FileReference_requestPermission(FileReferenceObject* self) {
  coreplayer::coreOf(self)->requestPermission();
}

korvex::String* FileReference_get_name(FileReferenceObject* self) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  if (!core->name()) coreplayer::throwIllegalOperation(self, coreplayer::kNoFileToUse);
  return coreplayer::playerCoreOf(self)->newStringUTF8Cstr(core->name());
}

// The file's size as the file system answers; a failed query is IOError with its error id, a size of 2^53
// or more IOError 2038.
double FileReference_get_size(FileReferenceObject* self) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  if (!core->path()) coreplayer::throwIllegalOperation(self, coreplayer::kNoFileToUse);
  host::CTFileManager* files = coreplayer::playerCoreOf(self)->player()->fileManager();
  int64_t size = 0;
  if (!files->getFileSize(core->path(), &size)) self->toplevel()->throwIOError(files->getLastError());
  if (size < 0 || size >= (int64_t{1} << 53)) self->toplevel()->throwIOError(coreplayer::kIOFailed);
  return double(size);
}

// The end of the name from its last "." on, the dot included; null without a dot.
korvex::String* FileReference_get_type(FileReferenceObject* self) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  if (!core->path()) coreplayer::throwIllegalOperation(self, coreplayer::kNoFileToUse);
  const std::string type = core->fileType();
  if (type.empty()) return nullptr;
  return coreplayer::playerCoreOf(self)->newStringUTF8Cstr(type.c_str());
}

// The four characters of the file's creator code; null when it has none.
korvex::String* FileReference_get_creator(FileReferenceObject* self) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  if (!core->path()) return nullptr;
  const uint32_t code = coreplayer::playerCoreOf(self)->player()->fileManager()->getCreatorCode(core->path());
  if (code == 0) return nullptr;
  const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
  return coreplayer::playerCoreOf(self)->newStringLatin1(text);
}

korvex::DateObject* FileReference_get_creationDate(FileReferenceObject* self) {
  return coreplayer::fileDate(self, true);
}

korvex::DateObject* FileReference_get_modificationDate(FileReferenceObject* self) {
  return coreplayer::fileDate(self, false);
}

bool FileReference_browse(FileReferenceObject* self, korvex::ArrayObject* typeFilter) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  if (!coreplayer::playerCoreOf(self)->player()->isRootPlayer()) return false;
  coreplayer::FileReferenceManager* manager = coreplayer::managerOf(self);
  coreplayer::requireAdminAllows(self, true);
  coreplayer::requireUserAction(self);
  if (manager->currentBrowse()) coreplayer::throwIllegalOperation(self, coreplayer::kBrowseOpen);
  coreplayer::beginOperation(self, core, FileReferenceCore::kBrowseOrUpload);
  std::optional<coreplayer::FileFilterList> filters;
  try {
    filters = coreplayer::filtersOf(self, typeFilter);
  } catch (...) {
    core->endOperation();
    throw;
  }
  coreplayer::ownerOf(core)->hold();
  if (manager->startBrowse(core, std::move(filters))) return true;
  core->owner()->releaseTransferRefs();
  core->endOperation();
  return false;
}

// This platform downloads nothing: a web URL shows the alert and the operation ends at once.
void FileReference_download(FileReferenceObject* self, coreplayer::URLRequestObject* request,
                            korvex::String* defaultFileName) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  if (!coreplayer::playerCoreOf(self)->player()->isRootPlayer()) return;
  coreplayer::requireAdminAllows(self, true);
  if (!request) self->toplevel()->throwNullArgumentError("request");
  coreplayer::requireUserAction(self);
  const korvex::Atom data = request->data.get();
  if (korvex::isObject(data) && dynamic_cast<korvex::ByteArrayObject*>(
                                    reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(data))))
    self->toplevel()->throwArgumentError(coreplayer::kByteArrayData);
  if (coreplayer::managerOf(self)->currentBrowse())
    coreplayer::throwIllegalOperation(self, coreplayer::kBrowseOpen);
  coreplayer::beginOperation(self, core, FileReferenceCore::kDownload);
  if (defaultFileName && !coreplayer::isValidFileName(coreplayer::utf8Of(defaultFileName))) {
    core->endOperation();
    coreplayer::throwIllegalOperation(self, coreplayer::kBadDefaultName);
  }
  const korvex::Atom url = request->url.get();
  if (!korvex::isString(url)) {
    core->endOperation();
    self->toplevel()->throwNullArgumentError("url");
  }
  const std::string text = coreplayer::utf8Of(reinterpret_cast<korvex::String*>(korvex::atomPointer(url)));
  const int32_t result = coreplayer::managerOf(self)->startDownload(
      core, text.c_str(), coreplayer::callingSecurityContext(coreplayer::playerCoreOf(self)));
  if (result == 1) return;
  core->endOperation();
  if (result == -1) coreplayer::throwIllegalOperation(self, coreplayer::kBrowseOpen);
  if (result == -2 || result == -3) coreplayer::throwIllegalOperation(self, coreplayer::kNotHttp);
  if (result == -4) coreplayer::throwIllegalOperation(self, coreplayer::kBadDefaultName);
}

void FileReference_upload(FileReferenceObject* self, coreplayer::URLRequestObject* request,
                          korvex::String* uploadDataFieldName, bool) {
  coreplayer::startUpload(self, request, uploadDataFieldName, false);
}

void FileReference_uploadUnencoded(FileReferenceObject* self, coreplayer::URLRequestObject* request) {
  coreplayer::startUpload(self, request, nullptr, true);
}

void FileReference_cancel(FileReferenceObject* self) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  core->cancel(coreplayer::isVersion10(core));
}

void FileReference_private__load(FileReferenceObject* self, korvex::ByteArrayObject* data) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  coreplayer::requireVersion10(self, core);
  coreplayer::requireAdminAllows(self, false);
  coreplayer::beginOperation(self, core, FileReferenceCore::kLoad);
  if (!(core->fileFlags & coreplayer::kMayLoad) || core->loadRunning() || !data) {
    core->endOperation();
    coreplayer::throwIllegalOperation(self, coreplayer::kNoFileToUse);
  }
  coreplayer::ownerOf(core)->hold();
  if (core->manager) core->manager->activate(core);
  core->startLoad(std::make_shared<coreplayer::ScriptByteArray>(data));
}

void FileReference_private__save(FileReferenceObject* self, korvex::ByteArrayObject* data,
                                 korvex::String* defaultFileName) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  coreplayer::requireVersion10(self, core);
  coreplayer::requireAdminAllows(self, true);
  coreplayer::requireUserAction(self);
  coreplayer::FileReferenceManager* manager = coreplayer::managerOf(self);
  coreplayer::beginOperation(self, core, FileReferenceCore::kSave);
  const std::string name = defaultFileName ? coreplayer::utf8Of(defaultFileName) : std::string();
  if ((!name.empty() && !coreplayer::isValidFileName(name)) || !data) {
    core->endOperation();
    coreplayer::throwIllegalOperation(self, coreplayer::kBadDefaultName);
  }
  coreplayer::ownerOf(core)->hold();
  if (manager->startSave(core, name, std::make_shared<coreplayer::ScriptByteArray>(data)) != 1) {
    core->owner()->releaseTransferRefs();
    core->endOperation();
    coreplayer::throwIllegalOperation(self, coreplayer::kBrowseOpen);
  }
}

korvex::ArrayObject* FileReferenceList_get_fileList(coreplayer::FileReferenceListObject* self) {
  return static_cast<korvex::ArrayObject*>(self->fileList.get());
}

// As FileReference's browse, with the list's own dialog: the Array starts empty, and the references of the
// chosen files are made for the calling code's context.
bool FileReferenceList_browse(coreplayer::FileReferenceListObject* self, korvex::ArrayObject* typeFilter) {
  coreplayer::PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  if (!core->player()->isRootPlayer()) return false;
  coreplayer::requireAdminAllows(self, true);
  coreplayer::requireUserAction(self);
  coreplayer::FileReferenceManager* manager = core->player()->fileReferenceManager();
  if (manager->currentBrowse()) self->toplevel()->throwIllegalOperationError(coreplayer::kBrowseOpen);
  self->fileList = korvex::ArrayClass::of(core->toplevel())->newArray();
  std::optional<coreplayer::FileFilterList> filters = coreplayer::filtersOf(self, typeFilter);
  self->browseContext = coreplayer::callingSecurityContext(core);
  return manager->startListBrowse(std::make_unique<coreplayer::ScriptFileList>(self), std::move(filters)) ==
         1;
}

korvex::ByteArrayObject* FileReference_get_data(FileReferenceObject* self) {
  FileReferenceCore* core = coreplayer::coreOf(self);
  coreplayer::requireVersion10(self, core);
  auto* loaded = static_cast<coreplayer::ScriptByteArray*>(core->loadedData());
  return loaded ? loaded->object() : nullptr;
}

}  // namespace scripts_platform::natives
