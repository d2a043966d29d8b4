// The natives of URLRequest and URLRequestDefaults. The plain members store what they are given; the
// transport switches are for application content only (SecurityError 3205, the request unchanged); the
// method is checked against the request's httpAll; the digest is 32 bytes kept raw and shown as 64
// upper-case hexadecimal digits.
#include <strings.h>

#include <array>
#include <string>

#include "natives/net/url_request_object.h"
#include "net/loader/platform_request.h"
#include "net/security/security_context.h"
#include "net/url/url_resolution.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/util/c_string.h"
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_natives.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

using coreplayer::URLRequestObject;
using korvex::Atom;

namespace {

constexpr int32_t kInvalidDigestError = 2034;
constexpr int32_t kIncorrectSequenceError = 2037;

Atom atomOf(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}
korvex::String* stringOf(Atom a) {
  return korvex::isString(a) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(a)) : nullptr;
}

}  // namespace

korvex::String* URLRequest_get_url(URLRequestObject* self) {
  return stringOf(self->url);
}
void URLRequest_set_url(URLRequestObject* self, korvex::String* value) {
  self->url = atomOf(value);
}
Atom URLRequest_get_data(URLRequestObject* self) {
  return self->data;
}
void URLRequest_set_data(URLRequestObject* self, Atom value) {
  self->data = value;
}
korvex::String* URLRequest_get_contentType(URLRequestObject* self) {
  return stringOf(self->contentType);
}
void URLRequest_set_contentType(URLRequestObject* self, korvex::String* value) {
  self->contentType = atomOf(value);
}
korvex::ArrayObject* URLRequest_get_requestHeaders(URLRequestObject* self) {
  Atom h = self->requestHeaders;
  return korvex::isObject(h) ? reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(h)) : nullptr;
}
void URLRequest_private_setRequestHeaders(URLRequestObject* self, korvex::ArrayObject* value) {
  self->requestHeaders = value ? value->toAtom() : korvex::kNullObjectAtom;
}

korvex::String* URLRequest_get_method(URLRequestObject* self) {
  return stringOf(self->method);
}
// Without httpAll only GET and POST, in either case, are accepted.
void URLRequest_private_setMethod(URLRequestObject* self, korvex::String* value) {
  if (!value) self->toplevel()->throwNullArgumentError("method");
  korvex::String* interned = self->core()->internString(value);
  if (!self->httpAll && !interned->equalsLatin1("get") && !interned->equalsLatin1("GET") &&
      !interned->equalsLatin1("post") && !interned->equalsLatin1("POST"))
    self->toplevel()->throwArgumentError(korvex::kInvalidEnumError,
                                         self->core()->internStringLatin1("method"));
  self->method = interned->toAtom();
}

korvex::String* URLRequest_get_digest(URLRequestObject* self) {
  if (!self->hasDigest) return nullptr;
  char text[65];
  for (size_t i = 0; i < 32; i++) {
    text[2 * i] = coreplayer::hexDigitUpper(self->digest[i] >> 4);
    text[2 * i + 1] = coreplayer::hexDigitUpper(self->digest[i] & 15);
  }
  text[64] = 0;
  return self->core()->newStringLatin1(text);
}
// A refused digest leaves the earlier one.
void URLRequest_set_digest(URLRequestObject* self, korvex::String* value) {
  if (!value) {
    self->hasDigest = false;
    return;
  }
  std::array<uint8_t, 32> bytes{};
  bool valid = value->length() == 64;
  for (int32_t i = 0; valid && i < 64; i += 2) {
    const uint32_t high = value->charAt(i), low = value->charAt(i + 1);
    const int h = high < 128 ? coreplayer::hexDigitValue(int(high)) : -1;
    const int l = low < 128 ? coreplayer::hexDigitValue(int(low)) : -1;
    if (h < 0 || l < 0)
      valid = false;
    else
      bytes[size_t(i / 2)] = uint8_t(h * 16 + l);
  }
  if (!valid) self->toplevel()->throwArgumentError(kInvalidDigestError);
  self->digest = bytes;
  self->hasDigest = true;
}

#define TARRO_URL_REQUEST_SWITCH(Name)                             \
  bool URLRequest_get_##Name(URLRequestObject* self) {             \
    self->requireApplication();                                    \
    return self->Name;                                             \
  }                                                                \
  void URLRequest_set_##Name(URLRequestObject* self, bool value) { \
    self->requireApplication();                                    \
    self->Name = value;                                            \
  }
TARRO_URL_REQUEST_SWITCH(followRedirects)
TARRO_URL_REQUEST_SWITCH(manageCookies)
TARRO_URL_REQUEST_SWITCH(useCache)
TARRO_URL_REQUEST_SWITCH(cacheResponse)
TARRO_URL_REQUEST_SWITCH(authenticate)
#undef TARRO_URL_REQUEST_SWITCH

korvex::String* URLRequest_get_userAgent(URLRequestObject* self) {
  self->requireApplication();
  return stringOf(self->userAgent);
}
// Null stores a newly formatted default user agent.
void URLRequest_set_userAgent(URLRequestObject* self, korvex::String* value) {
  self->requireApplication();
  self->userAgent = value ? value->toAtom()
                          : self->core()->newStringUTF8Cstr(coreplayer::defaultUserAgent().c_str())->toAtom();
}
double URLRequest_get_idleTimeout(URLRequestObject* self) {
  self->requireApplication();
  return self->idleTimeout;
}
void URLRequest_private__SetIdleTimeout(URLRequestObject* self, double value) {
  self->requireApplication();
  self->idleTimeout = value;
}

// The source's response URL (R) rebases this request's URL (T): its host part (wholeURL false) or
// everything up to its last directory (wholeURL true), then the optional replace.
void URLRequest_useRedirectedURL(URLRequestObject* self, URLRequestObject* source, bool wholeURL,
                                 Atom pattern, korvex::String* replace) {
  korvex::AvmCore* core = self->core();
  if (!korvex::isString(self->url)) self->toplevel()->throwNullArgumentError("url");
  if (!source) {
    self->redirectedURL.clear();
    return;
  }
  if (source->responseURL.empty()) self->toplevel()->throwError(kIncorrectSequenceError);
  const std::string r = source->responseURL;
  korvex::StringUtf8Buffer targetText(self->effectiveURL());
  coreplayer::UrlResolution redirect, target;
  redirect.set(r.c_str(), nullptr, false);
  target.set(targetText.c_str(), nullptr, false);
  const std::string t = target.url.c_str();
  std::string result;
  if (!wholeURL) {
    coreplayer::UrlResolution domain;
    redirect.extractPageDomain(&domain);
    std::string start = domain.url.c_str();
    auto isHttp = [](const std::string& s) {
      size_t i = s.find_first_not_of(' ');
      return i != std::string::npos && strncasecmp(s.c_str() + i, "http://", 7) == 0;
    };
    if (isHttp(t) != isHttp(r)) {
      const size_t scheme = start.find("://");
      const std::string rest = scheme == std::string::npos ? start : start.substr(scheme + 3);
      start = (isHttp(t) ? "http://" : "https://") + rest;
    }
    if (!start.empty() && start.back() == '/') start.pop_back();
    result = start + target.path.c_str();
  } else {
    const size_t end = r.find_first_of("?#");
    const size_t slash = r.rfind('/', end == std::string::npos ? std::string::npos : end);
    const std::string head = slash == std::string::npos ? r : r.substr(0, slash);
    const size_t last = t.rfind('/');
    result = head + (last == std::string::npos ? std::string() : t.substr(last));
  }
  if (!korvex::isNullOrUndefined(pattern) && replace) {
    korvex::String* text = core->newStringUTF8Cstr(result.c_str());
    auto* strings = static_cast<korvex::StringClass*>(self->toplevel()->stringClass());
    korvex::String* replaced =
        scripts_core::natives::String_static_private__replace(strings, text, pattern, replace->toAtom());
    korvex::StringUtf8Buffer out(replaced);
    result.assign(out.c_str(), size_t(out.length()));
  }
  self->redirectedURL = result;
}

// ---- URLRequestDefaults: the table is the defaults class's own (one per toplevel, so one per core).
Atom URLRequestDefaults_static_private_initLoginCredentials(coreplayer::URLRequestDefaultsClass* self) {
  korvex::ClassClosure* object = self->toplevel()->objectClass();
  Atom argv[1] = {object->toAtom()};
  return object->construct(0, argv);
}
korvex::String* URLRequestDefaults_static_private_initUA(coreplayer::URLRequestDefaultsClass* self) {
  return self->core()->newStringUTF8Cstr(coreplayer::defaultUserAgent().c_str());
}

// ---- Security.sandboxType: the sandbox name of the caller's context (SecurityError 2000 outside script);
// null for a context the table did not make. It sits with the URL natives because URLRequestDefaults' guarded
// accessors ask it before every read and write.
korvex::String* Security_static_get_sandboxType(coreplayer::SecurityClass* self) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  auto* context = dynamic_cast<coreplayer::SecurityContext*>(toplevel->currentSecurityContextOrThrow());
  const char* name = context ? context->getSandboxTypeName() : nullptr;
  return name ? self->core()->newStringLatin1(name) : nullptr;
}

}  // namespace scripts_platform::natives
