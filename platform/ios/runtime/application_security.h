// The application's policy object (player/core/avm/application_security.h) of this shell: the runtime makes
// one while it makes the player and installs it in the VM core. Permissions go by the caller's sandbox: the
// "runtime" sandbox holds every name, the "application" sandbox the ten names of `kApplicationPermissions`,
// any other sandbox none. "app:" URLs resolve under the bundle, "app-storage:" URLs under the application's
// Local Store; a resolved URL never leaves its root (".." above it and symbolic links that point out of it
// are refused). The application's directories and identity come from the runtime's application object.
#pragma once

#include <optional>
#include <string>

#include "player/core/avm/application_security.h"

namespace coreplayer {
class PlayerAvmCore;
}

namespace ios {

class TARRORuntime;

// The names that code of the application sandbox holds: every SecurityPrivilege constant but
// "fileWriteResource".
inline constexpr const char* kApplicationPermissions[] = {
    "file",     "fileRead", "fileWrite", "fileAppstore", "filePathAccess",
    "fileTemp", "httpAll",  "html",      "window",       "screen"};

// "app:/" or "app-storage:/" at the very start, in any letter case.
bool matchesApplicationUrl(const std::string& url);
// The canonical form of an application URL: the scheme in lower case, the path normalised under its root
// ("." and ".." resolved, escapes decoded and made again), query and fragment dropped. Nothing when it is
// not an application URL, when it leaves the root, or when its deepest existing part is a link out of it.
std::optional<std::string> canonicalApplicationUrl(const std::string& url, const std::string& appRoot,
                                                   const std::string& storageRoot);
// `url` against an application base: nothing for an absolute url (one holding ':') or a base that is not an
// application URL. A url starting with "/" replaces the base's path, another one its last segment; the
// query of url is appended to the canonical result.
std::optional<std::string> resolveApplicationUrl(const std::string& url, const std::string& base,
                                                 const std::string& appRoot, const std::string& storageRoot);

class ApplicationSecurity final : public coreplayer::ApplicationSecurity {
 public:
  ApplicationSecurity(TARRORuntime* runtime, coreplayer::PlayerAvmCore* core);

  korvex::Exception* checkPermission(korvex::String* name, QZgc::GCObject* callerContext) override;
  korvex::String* applicationID() override;
  korvex::String* applicationVersion() override;
  korvex::String* applicationDirectoryPath() override;
  korvex::String* applicationStoreName() override;
  korvex::String* runtimeDataDirectory() override;
  korvex::String* canonicalAppURL(korvex::String* url) override;
  korvex::String* resolveAppURL(korvex::String* url, korvex::String* base) override;
  // The runtime has no script class of its own in this system: false and the empty string.
  bool isPublisherIDDeprecated() override { return false; }
  korvex::String* publisherID() override;
  korvex::String* getVerifiedPublisherIdentifier(int32_t) override;
  korvex::String* getVerifiedAndDeprecatedPublisherIdentifier(int32_t) override;
  korvex::String* getApplicationHash() override;
  void setTrustApplicationDomain(bool trust) override { trustApplicationDomain_ = trust; }
  bool trustApplicationDomain() override { return trustApplicationDomain_; }

  // The roots of the two schemes: the bundle, and <application support>/<app id>[.<publisher id>]/Local
  // Store (empty when the sandbox has no home).
  std::string appRoot() const;
  std::string storageRoot() const;

 private:
  korvex::String* string(const std::string& text);
  korvex::String* emptyString();

  TARRORuntime* runtime_;
  coreplayer::PlayerAvmCore* core_;
  bool trustApplicationDomain_ = false;
};

}  // namespace ios
