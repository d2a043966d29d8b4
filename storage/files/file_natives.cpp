// The natives of vexil.filesystem::File that need no open file: the special directories, the separator and
// the system character set, temporary items, conversions between native paths and file URLs, the root
// directories, the queries of another file reference, the instance queries of one path, and the access
// rules that every file native applies before it touches the file system. The file system itself is the
// player's file manager.
//
// The rules trust the area flags (application store, temporary, application resource) only for a path
// whose canonical form lies inside that area: the flags come from the script half, so a flag that would
// waive or replace a privilege for a path elsewhere is ignored and the general privilege is demanded.
#include "storage/files/file_natives.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/instance_glue.h"
#include "net/security/security_access.h"
#include "net/security/security_context.h"
#include "platform/host/files/file_manager.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/util/charset_names.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/files/file_objects.h"
#include "storage/sharedobject/shared_object_paths.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr int32_t kNullPointer = 2007;
constexpr int32_t kNotAvailable = 2014;
constexpr int32_t kInvalidCall = 2037;
constexpr int32_t kPrivilegeDenied = 3001;
constexpr int32_t kBadPathName = 3000;
// The player's compatibility bit that selects the escaping file-URL conversions (content of API level 11
// and later).
constexpr int kEscapedFileUrlsBit = 42;

PrivilegeCheck gPrivilegeCheck = nullptr;

// The security context of the calling code: the running code's, else the player's current one, else the
// root movie's.
QZgc::GCObject* callingContext(PlayerAvmCore* core) {
  if (PlayerCodeContext* running = currentCodeContext(core))
    if (QZgc::GCObject* context = running->securityContext()) return context;
  CorePlayer* player = core->player();
  if (player->currentSecurityContext) return player->currentSecurityContext;
  ScriptPlayer* root = player->rootMovie();
  return root ? root->securityContext.get() : nullptr;
}

}  // namespace

std::string utf8Of(korvex::String* s) {
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

SecurityContext* callingSecurityContext(PlayerAvmCore* core) {
  return SecurityContext::from(callingContext(core));
}

std::string callingContextUrl(PlayerAvmCore* core) {
  const SecurityContext* context = callingSecurityContext(core);
  return context ? context->getUrlText() : std::string();
}

namespace {

int32_t callingSandbox(PlayerAvmCore* core) {
  const SecurityContext* context = SecurityContext::from(callingContext(core));
  return context ? context->getSandboxType() : -1;
}

// Code of the application sandbox and of the runtime itself holds the file privileges; nothing else does.
void defaultPrivilegeCheck(PlayerAvmCore* core, const char* name) {
  const int32_t sandbox = callingSandbox(core);
  if (sandbox == SecurityAccess::kApplication || sandbox == SecurityAccess::kRuntime) return;
  core->toplevel()->throwError(korvex::kSecurityErrorClass, kPrivilegeDenied, core->newStringLatin1(name));
}

korvex::String* stringOf(PlayerAvmCore* core, const std::string& text) {
  return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

host::CTFileManager& filesOf(PlayerAvmCore* core) {
  return *core->player()->fileManager();
}

// The canonical form of a path that may not exist yet: the real path of its longest existing prefix, then
// the rest of its components resolved lexically (none of them exists, so none is a link).
std::string canonicalForm(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::string();
  std::vector<std::string> rest;
  std::string head = path;
  while (!head.empty()) {
    char resolved[PATH_MAX];
    if (::realpath(head.c_str(), resolved)) {
      std::vector<std::string> parts;
      std::string text = resolved;
      for (size_t start = 1; start <= text.size();) {
        const size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start) parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
      }
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (*it == "..") {
          if (!parts.empty()) parts.pop_back();
        } else if (!it->empty() && *it != ".") {
          parts.push_back(*it);
        }
      }
      std::string out;
      for (const std::string& part : parts) out += "/" + part;
      return out.empty() ? "/" : out;
    }
    const size_t slash = head.find_last_of('/');
    rest.push_back(head.substr(slash + 1));
    head = slash == 0 ? (head.size() > 1 ? "/" : std::string()) : head.substr(0, slash);
  }
  return std::string();
}

bool liesIn(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  const std::string p = canonicalForm(path), r = canonicalForm(root);
  if (p.empty() || r.empty()) return false;
  if (r == "/") return true;
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

std::string descriptorElement(CorePlayer* player, const char* name) {
  const ApplicationDescriptor* descriptor = player->applicationDescriptor();
  std::optional<std::string> value = descriptor ? descriptor->applicationElement(name) : std::nullopt;
  return value ? *value : std::string();
}

// The roots of the three areas the flags name.
std::string areaRoot(PlayerAvmCore* core, uint8_t flag) {
  CorePlayer* player = core->player();
  std::string root;
  switch (flag) {
    case kFileInTemp:
      if (!filesOf(core).getPlayerTempDirectory(&root)) root.clear();
      break;
    case kFileInAppStore:
      if (!storage::applicationStorageDirectory(filesOf(core), applicationIdOf(player), publisherIdOf(player),
                                                &root))
        root.clear();
      break;
    case kFileInAppResource:
      root = player->applicationRootPath;
      break;
  }
  return root;
}

bool claimsArea(PlayerAvmCore* core, const FileReferenceObject* file, uint8_t flag) {
  return (file->flags() & flag) && liesIn(file->path(), areaRoot(core, flag));
}

FileReferenceObject* nonNullReference(FileClass* self, FileReferenceObject* reference) {
  if (!reference) self->toplevel()->throwNullArgumentError("fileReference");
  return reference;
}

// A File made by its constructor with the path.
FileObject* newFile(PlayerAvmCore* core, const std::string& path) {
  korvex::ClassClosure* cls = core->toplevel()->platformClass(scripts_platform_ids::kClass_File);
  korvex::Atom argv[2] = {cls->toAtom(), stringOf(core, path)->toAtom()};
  return reinterpret_cast<FileObject*>(korvex::atomPointer(cls->construct(1, argv)));
}

using DirectoryGetter = bool (host::CTFileManager::*)(std::string*);

korvex::String* directory(FileClass* self, DirectoryGetter getter, bool create = false) {
  PlayerAvmCore* core = playerCoreOf(self);
  host::CTFileManager& files = filesOf(core);
  std::string path;
  if (!(files.*getter)(&path) || path.empty() || (create && !files.createDirectory(path)))
    self->toplevel()->throwIllegalOperationError(kNotAvailable);
  return stringOf(core, path);
}

}  // namespace

void setPrivilegeCheck(PrivilegeCheck check) {
  gPrivilegeCheck = check;
}

void checkPrivilege(PlayerAvmCore* core, const char* privilege) {
  (gPrivilegeCheck ? gPrivilegeCheck : defaultPrivilegeCheck)(core, privilege);
}

std::string applicationIdOf(CorePlayer* player) {
  return descriptorElement(player, "id");
}

std::string publisherIdOf(CorePlayer* player) {
  return descriptorElement(player, "publisherID");
}

bool usesEscapedFileUrls(PlayerAvmCore* core) {
  PlayerCodeContext* running = currentCodeContext(core);
  return running && running->compatibilityFlags().has(kEscapedFileUrlsBit);
}

// ---- the access rules

void FileReferenceObject::requirePath() {
  if (!hasPath()) toplevel()->throwIllegalOperationError(kInvalidCall);
}

void FileReferenceObject::checkReadAccess() {
  requirePath();
  if (flags() & kFileReadFree) return;
  PlayerAvmCore* core = playerCoreOf(this);
  if (claimsArea(core, this, kFileInTemp)) return checkPrivilege(core, privilege::kFileTemp);
  if (claimsArea(core, this, kFileInAppStore)) return checkPrivilege(core, privilege::kFileAppstore);
  if (claimsArea(core, this, kFileInAppResource) && callingSandbox(core) == SecurityAccess::kApplication)
    return;
  checkPrivilege(core, privilege::kFileRead);
}

void FileReferenceObject::checkWriteAccess() {
  requirePath();
  if (!(flags() & (kFileReadFree | kFileWriteGuarded))) return;
  PlayerAvmCore* core = playerCoreOf(this);
  if (flags() & kFileInAppResource) checkPrivilege(core, privilege::kFileWriteResource);
  if (claimsArea(core, this, kFileInTemp)) return checkPrivilege(core, privilege::kFileTemp);
  if (claimsArea(core, this, kFileInAppStore)) return checkPrivilege(core, privilege::kFileAppstore);
  checkPrivilege(core, privilege::kFileWrite);
}

void FileReferenceObject::checkPathAccess() {
  requirePath();
  checkPrivilege(playerCoreOf(this), privilege::kFilePathAccess);
}

void requireDestination(korvex::ScriptObject* caller, FileReferenceObject* destination) {
  if (!destination) caller->toplevel()->throwNullArgumentError("destination");
  destination->requirePath();
}

FileObject::FileObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : FileReferenceObject(vtable, delegate) {}

korvex::ScriptObject* createFileReferenceInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<FileReferenceObject>(classObject);
}

// Code without the "file" privilege cannot make a File.
korvex::ScriptObject* createFileInstance(korvex::ScriptObject* classObject) {
  checkPrivilege(static_cast<PlayerAvmCore*>(classObject->core()), privilege::kFile);
  return korvex::createInstanceOf<FileObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::FileClass;
using coreplayer::FileObject;
using coreplayer::FileReferenceObject;
using coreplayer::PlayerAvmCore;
using coreplayer::playerCoreOf;

// ---- statics

korvex::String* File_static_private_initSeparator(FileClass* self) {
  return self->core()->internStringLatin1("/");
}

korvex::String* File_static_private_initSystemCharset(FileClass* self) {
  const char* name = coreplayer::charsetNameOfCodePage(coreplayer::systemCodePage());
  if (!name) self->toplevel()->throwIllegalOperationError(coreplayer::kNotAvailable);
  return self->core()->newStringLatin1(name);
}

korvex::String* File_static_private_initUserDir(FileClass* self) {
  return coreplayer::directory(self, &host::CTFileManager::getUserDirectory);
}

korvex::String* File_static_private_initDocumentsDir(FileClass* self) {
  return coreplayer::directory(self, &host::CTFileManager::getDocumentsDirectoryForScripts, true);
}

korvex::String* File_static_private_initDesktopDir(FileClass* self) {
  return coreplayer::directory(self, &host::CTFileManager::getDesktopDirectory, true);
}

korvex::String* File_static_private_initAppDataDirRoot(FileClass* self) {
  return coreplayer::directory(self, &host::CTFileManager::getApplicationSupportDirectory);
}

korvex::String* File_static_private_initCacheDir(FileClass* self) {
  return coreplayer::directory(self, &host::CTFileManager::getCachesDirectory);
}

korvex::String* File_static_private_initAppResourceDir(FileClass* self) {
  PlayerAvmCore* core = playerCoreOf(self);
  coreplayer::checkPrivilege(core, coreplayer::privilege::kFile);
  const std::string& root = core->player()->applicationRootPath;
  if (root.empty()) self->toplevel()->throwIllegalOperationError(coreplayer::kNotAvailable);
  coreplayer::checkPrivilege(core, coreplayer::privilege::kFilePathAccess);
  return coreplayer::stringOf(core, root);
}

korvex::String* File_static_private_get_appRemovableStoragePath(FileClass* self) {
  std::string path;
  coreplayer::filesOf(playerCoreOf(self)).getRemovableStoragePath(&path);
  return path.empty() ? nullptr : coreplayer::stringOf(playerCoreOf(self), path);
}

korvex::String* File_static_private_get_workingDirectoryPath(FileClass*) {
  return nullptr;
}

korvex::String* File_static_private__getAppId(FileClass* self) {
  return coreplayer::stringOf(playerCoreOf(self), coreplayer::applicationIdOf(playerCoreOf(self)->player()));
}

korvex::String* File_static_private__getPubId(FileClass* self) {
  return coreplayer::stringOf(playerCoreOf(self), coreplayer::publisherIdOf(playerCoreOf(self)->player()));
}

korvex::String* File_static_private__createTempFile(FileClass* self) {
  coreplayer::checkPrivilege(playerCoreOf(self), coreplayer::privilege::kFileWrite);
  return coreplayer::directory(self, &host::CTFileManager::createTempFile);
}

korvex::String* File_static_private__createTempDirectory(FileClass* self) {
  coreplayer::checkPrivilege(playerCoreOf(self), coreplayer::privilege::kFileWrite);
  return coreplayer::directory(self, &host::CTFileManager::createTempDirectory);
}

korvex::String* File_static_private_urlFromPath(FileClass* self, korvex::String* path) {
  PlayerAvmCore* core = playerCoreOf(self);
  host::CTFileManager& files = coreplayer::filesOf(core);
  const std::string text = path ? coreplayer::utf8Of(path) : std::string();
  std::string url;
  const bool converted =
      coreplayer::usesEscapedFileUrls(core) ? files.pathToUrl(text, &url) : files.pathToFileUrl(text, &url);
  if (!path || !converted) self->toplevel()->throwIllegalOperationError(coreplayer::kInvalidCall);
  return coreplayer::stringOf(core, url);
}

korvex::String* File_static_private_pathFromUrl(FileClass* self, korvex::String* url) {
  PlayerAvmCore* core = playerCoreOf(self);
  host::CTFileManager& files = coreplayer::filesOf(core);
  const std::string text = url ? coreplayer::utf8Of(url) : std::string();
  std::string path;
  const bool converted = coreplayer::usesEscapedFileUrls(core) ? files.urlToPath(text, &path)
                                                               : files.urlToPathLenient(text, &path);
  if (!url || !converted) self->toplevel()->throwIllegalOperationError(coreplayer::kInvalidCall);
  return coreplayer::stringOf(core, path);
}

korvex::ArrayObject* File_static_getRootDirectories(FileClass* self) {
  PlayerAvmCore* core = playerCoreOf(self);
  coreplayer::checkPrivilege(core, coreplayer::privilege::kFileRead);
  korvex::ArrayObject* roots = korvex::ArrayClass::of(self->toplevel())->newArray();
  host::DirectoryEntry entry;
  std::unique_ptr<host::DirectoryEnumerator> listing = coreplayer::filesOf(core).getRootDirectories(&entry);
  for (bool more = listing != nullptr; more; more = listing->next(&entry))
    roots->push(coreplayer::newFile(core, entry.name)->toAtom());
  return roots;
}

// ---- queries of another file reference

korvex::String* File_static_private__getNativePathFor(FileClass* self, FileReferenceObject* reference) {
  if (!reference || !reference->hasPath()) return nullptr;
  return coreplayer::stringOf(playerCoreOf(self), reference->path());
}

korvex::String* File_static_private__getNativePath(FileClass* self, FileReferenceObject* reference) {
  if (!reference || !reference->hasPath()) return nullptr;
  const char* native = coreplayer::filesOf(playerCoreOf(self)).nativePathOf(reference->path().c_str());
  if (!native || !*native) return nullptr;
  return coreplayer::stringOf(playerCoreOf(self), native);
}

uint32_t File_static_private__getFlagsFor(FileClass* self, FileReferenceObject* reference) {
  return coreplayer::nonNullReference(self, reference)->flags();
}

uint32_t File_static_private__getRedlineFor(FileClass* self, FileReferenceObject* reference) {
  return uint32_t(coreplayer::nonNullReference(self, reference)->redline());
}

void File_static_private__checkAccessFor(FileClass* self, FileReferenceObject* reference) {
  if (!reference) return coreplayer::checkPrivilege(playerCoreOf(self), coreplayer::privilege::kFileRead);
  reference->checkReadAccess();
}

void File_static_private__checkPathAccessFor(FileClass* self, FileReferenceObject* reference) {
  coreplayer::nonNullReference(self, reference)->checkPathAccess();
}

void File_static_private__checkUpdateFor(FileClass* self, FileReferenceObject* reference) {
  coreplayer::nonNullReference(self, reference)->checkWriteAccess();
}

// ---- the instance's own path

void File_private__setFileInfo(FileObject* self, korvex::String* path, uint32_t flags, uint32_t redline) {
  if (!path) self->toplevel()->throwNullArgumentError("path");
  std::string text = coreplayer::utf8Of(path);
  // A NUL would cut the path short for the file system: another file than the one named.
  if (text.find('\0') != std::string::npos) self->toplevel()->throwIOError(coreplayer::kBadPathName);
  self->setFileInfo(std::move(text), flags, int32_t(redline));
}

bool File_private__exists(FileObject* self) {
  self->checkReadAccess();
  return coreplayer::filesOf(playerCoreOf(self)).exists(self->path());
}

bool File_private__isDirectory(FileObject* self) {
  self->checkReadAccess();
  return coreplayer::filesOf(playerCoreOf(self)).isDirectory(self->path());
}

bool File_private__isHidden(FileObject* self) {
  self->checkReadAccess();
  return coreplayer::filesOf(playerCoreOf(self)).isHidden(self->path());
}

bool File_private__isPackage(FileObject* self) {
  self->checkReadAccess();
  return coreplayer::filesOf(playerCoreOf(self)).isPackage(self->path());
}

bool File_private__isSymbolicLink(FileObject* self) {
  self->checkReadAccess();
  return coreplayer::filesOf(playerCoreOf(self)).isSymbolicLink(self->path());
}

korvex::String* File_private__getCanonicalPath(FileObject* self) {
  self->requirePath();
  std::string path = self->path();
  coreplayer::filesOf(playerCoreOf(self)).getCanonicalPath(&path);
  return coreplayer::stringOf(playerCoreOf(self), path);
}

}  // namespace scripts_platform::natives
