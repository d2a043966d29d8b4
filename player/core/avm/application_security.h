// ApplicationSecurity: the application's policy as the VM core consults it. It answers four kinds of
// question: may the calling code use a named capability ("fileRead", "window" ...); how an "app:" or
// "app-storage:" URL resolves; where the application's directories are; and what the application's identity
// values are. The application shell installs one in its core (`PlayerAvmCore::installApplicationSecurity`);
// the core's forwarders (`PlayerAvmCore::checkPermission` and the others) call it. Main thread only, inside
// the entry guard of whoever called into the VM.
#pragma once

#include <cstdint>

namespace QZgc {
class GCObject;
}  // namespace QZgc

namespace korvex {
class Exception;
class String;
}  // namespace korvex

namespace coreplayer {

class ApplicationSecurity {
 public:
  virtual ~ApplicationSecurity() = default;

  // Null when code of the caller's security context may use the capability `name`; otherwise the exception
  // to throw (a SecurityError whose message is the name). Never throws itself.
  virtual korvex::Exception* checkPermission(korvex::String* name, QZgc::GCObject* callerContext) = 0;
  virtual korvex::String* applicationID() = 0;
  virtual korvex::String* applicationVersion() = 0;
  // The native path of the application directory (throws 2007 naming "fileReference" without one).
  virtual korvex::String* applicationDirectoryPath() = 0;
  virtual korvex::String* applicationStoreName() = 0;
  // The runtime's private data directory, created when missing.
  virtual korvex::String* runtimeDataDirectory() = 0;
  // The canonical form of an application URL, or null when it is none or cannot be resolved.
  virtual korvex::String* canonicalAppURL(korvex::String* url) = 0;
  // `url` resolved against an application base URL, or null.
  virtual korvex::String* resolveAppURL(korvex::String* url, korvex::String* base) = 0;
  virtual bool isPublisherIDDeprecated() = 0;
  virtual korvex::String* publisherID() = 0;
  virtual korvex::String* getVerifiedPublisherIdentifier(int32_t value) = 0;
  virtual korvex::String* getVerifiedAndDeprecatedPublisherIdentifier(int32_t value) = 0;
  virtual korvex::String* getApplicationHash() = 0;
  virtual void setTrustApplicationDomain(bool trust) = 0;
  virtual bool trustApplicationDomain() = 0;
};

}  // namespace coreplayer
