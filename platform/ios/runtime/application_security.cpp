#include "platform/ios/runtime/application_security.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "natives/events/event_hooks.h"
#include "platform/host/files/file_manager.h"
#include "platform/ios/app/app_file_loader.h"
#include "platform/ios/app/program_id.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_runtime.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/url_access.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace ios {

namespace {

constexpr int32_t kNullPointerError = 2007;

bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string utf8(korvex::String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), static_cast<size_t>(b.length()));
}

}  // namespace

bool matchesApplicationUrl(const std::string& url) {
  return startsWithNoCase(url, "app:/") || startsWithNoCase(url, "app-storage:/");
}

std::optional<std::string> canonicalApplicationUrl(const std::string& url, const std::string& appRoot,
                                                   const std::string& storageRoot) {
  if (!matchesApplicationUrl(url)) return std::nullopt;
  const bool storage = startsWithNoCase(url, "app-storage:");
  const std::string& root = storage ? storageRoot : appRoot;
  if (root.empty()) return std::nullopt;
  std::string path = url.substr(url.find(':') + 1);
  // The file object keeps neither query nor fragment.
  path.resize(std::min(path.find_first_of("?#"), path.size()));
  std::string lexical;
  // The shell's own normaliser: "." and ".." resolved, escapes decoded, ".." above the root refused.
  if (!coreplayer::appUrlToFile(root, ("app:" + path).c_str(), &lexical)) return std::nullopt;
  if (!staysInsideRoot(root, lexical)) return std::nullopt;
  std::string trimmedRoot = root;
  while (trimmedRoot.size() > 1 && trimmedRoot.back() == '/') trimmedRoot.pop_back();
  std::string relative = lexical.size() > trimmedRoot.size() ? lexical.substr(trimmedRoot.size()) : "/";
  if (trimmedRoot == "/") relative = lexical;
  return std::string(storage ? "app-storage:" : "app:") + host::escapeUrlPath(relative);
}

std::optional<std::string> resolveApplicationUrl(const std::string& url, const std::string& base,
                                                 const std::string& appRoot, const std::string& storageRoot) {
  if (!matchesApplicationUrl(base) || url.find(':') != std::string::npos) return std::nullopt;
  const std::string prefix = !url.empty() && url[0] == '/' ? base.substr(0, base.find(':') + 1)
                                                           : base.substr(0, base.rfind('/') + 1);
  const size_t question = url.find('?');
  std::optional<std::string> resolved = canonicalApplicationUrl(prefix + url, appRoot, storageRoot);
  if (resolved && question != std::string::npos) *resolved += url.substr(question);
  return resolved;
}

ApplicationSecurity::ApplicationSecurity(TARRORuntime* runtime, coreplayer::PlayerAvmCore* core)
    : runtime_(runtime), core_(core) {}

korvex::String* ApplicationSecurity::string(const std::string& text) {
  return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<int32_t>(text.size()));
}

korvex::String* ApplicationSecurity::emptyString() {
  return core_->emptyString();
}

std::string ApplicationSecurity::appRoot() const {
  return runtime_->environment().bundlePath;
}

std::string ApplicationSecurity::storageRoot() const {
  ApplicationObject* application = runtime_->application();
  return application ? application->localStorePath(runtime_->player()) : std::string();
}

korvex::Exception* ApplicationSecurity::checkPermission(korvex::String* name, QZgc::GCObject* callerContext) {
  korvex::ExceptionFrame frame(core_, korvex::ExceptionFrame::kHandle);
  try {
    const int32_t sandbox = coreplayer::eventHooksOf(core_).security->getSandboxType(callerContext);
    bool allowed = sandbox == coreplayer::kSandboxRuntime;
    if (sandbox == coreplayer::kSandboxApplication) {
      const std::string wanted = utf8(name);
      for (const char* held : kApplicationPermissions) allowed = allowed || wanted == held;
    }
    if (!allowed) {
      korvex::ClassClosure* cls = core_->toplevel()->builtinClass(korvex::kSecurityErrorClassIndex);
      korvex::Atom argv[2] = {cls->toAtom(), name ? name->toAtom() : korvex::kNullStringAtom};
      core_->throwAtom(cls->construct(1, argv));
    }
    frame.endTry();
    return nullptr;
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    return thrown.exception;
  }
}

korvex::String* ApplicationSecurity::applicationID() {
  ApplicationObject* application = runtime_->application();
  return application ? string(application->applicationID) : nullptr;
}

korvex::String* ApplicationSecurity::applicationVersion() {
  ApplicationObject* application = runtime_->application();
  return application ? string(application->version) : nullptr;
}

korvex::String* ApplicationSecurity::applicationDirectoryPath() {
  ApplicationObject* application = runtime_->application();
  const std::string directory = application ? application->applicationDirectory : std::string();
  if (directory.empty())
    core_->throwErrorWithArgs(core_->toplevel()->builtinClass(korvex::kTypeErrorClassIndex),
                              kNullPointerError, {core_->newStringUTF8Cstr("fileReference")});
  return string(directory);
}

korvex::String* ApplicationSecurity::applicationStoreName() {
  return computeProgramId(core_, applicationID(), publisherID());
}

korvex::String* ApplicationSecurity::runtimeDataDirectory() {
  std::string path;
  host::CTFileManager* files = runtime_->player() ? runtime_->player()->fileManager() : nullptr;
  if (!files || !files->getApplicationSupportDirectory(&path)) return nullptr;
  path += "/Quarnel/TARRO";
  files->createDirectory(path);
  return string(path);
}

korvex::String* ApplicationSecurity::canonicalAppURL(korvex::String* url) {
  if (!url) return nullptr;
  const std::optional<std::string> canonical = canonicalApplicationUrl(utf8(url), appRoot(), storageRoot());
  return canonical ? string(*canonical) : nullptr;
}

korvex::String* ApplicationSecurity::resolveAppURL(korvex::String* url, korvex::String* base) {
  if (!base || !url) return nullptr;
  const std::optional<std::string> resolved =
      resolveApplicationUrl(utf8(url), utf8(base), appRoot(), storageRoot());
  return resolved ? string(*resolved) : nullptr;
}

korvex::String* ApplicationSecurity::publisherID() {
  ApplicationObject* application = runtime_->application();
  return application ? string(application->publisherID) : emptyString();
}

korvex::String* ApplicationSecurity::getVerifiedPublisherIdentifier(int32_t) {
  return emptyString();
}

korvex::String* ApplicationSecurity::getVerifiedAndDeprecatedPublisherIdentifier(int32_t) {
  return emptyString();
}

korvex::String* ApplicationSecurity::getApplicationHash() {
  return emptyString();
}

}  // namespace ios
