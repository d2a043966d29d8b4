// The native half of URLRequest: the request as a script describes it (URL, data, content type, header
// list, method, digest, the transport switches) and the operations every loader uses to turn it into a
// load: the effective URL, the body bytes and the login credentials of a host. The switches are copied
// from URLRequestDefaults when the request is made; httpAll is fixed then, from the making code's sandbox.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/loader/request_headers.h"
#include "net/url/url_resolution.h"
#include "vm/core/script_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class String;
}

namespace coreplayer {

class SecurityContext;
class URLStreamProvider;

class URLRequestObject : public korvex::ScriptObject {
 public:
  URLRequestObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : korvex::ScriptObject(vtable, delegate) {}

  // Construction's steps 2 and 3: httpAll from the running code, the switches from the defaults class.
  void initialize();

  // The URL to load: redirectedURL when set, else url, with GET data joined after "?" (or "&" when the
  // base already holds a query). TypeError 2007 naming "url" when url is null.
  korvex::String* effectiveURL();
  // A copy of the body: the bytes of a ByteArray, else the data's string form in UTF-8. None without
  // data, and none for a method other than "post"/"POST" unless the request has httpAll.
  std::optional<std::vector<uint8_t>> bodyBytes();
  // The header text of the header list (the URLRequestHeader elements; an empty value goes as two
  // double quotes) and the content type; none without a list. ArgumentError 2096 for a header that may not
  // be set (with httpAll any well-formed header the script method shouldFilterHTTPHeader keeps), 2145 for
  // a text longer than 8191 characters. contentTypeGiven is reported to requests with httpAll only.
  std::optional<RequestHeaderText> buildHeaderText();
  // True when data is set and the method is "post" or "POST".
  bool hasPostData() const;
  // Raises SecurityError 3205 unless the request has httpAll.
  void requireApplication();
  // The effective URL resolved against the URL of `context` (the requester's). "app:/" URLs stay as they
  // are: the stream provider maps them under the application's root and refuses what leaves it.
  UrlResolution resolveForLoad(SecurityContext* context);
  // A posted body (content type set, or its absence allowed) that the multipart rule refuses.
  bool hasMultipartBody(bool allowMissingType);
  // Hands the request to the provider of a load of `target` by `context`: the header text, the method (GET
  // and POST in upper case), the user agent, the body, the switches, the idle time-out, the requester's
  // security record, the content version of the running code, and the credentials stored for the target's
  // host and port. `checkMode` is the security record's (1 data, 2 a script load). ArgumentError 2096 or
  // 2145 from the header text.
  void configureLoader(URLStreamProvider* provider, SecurityContext* context, const UrlResolution& target,
                       int32_t checkMode = 1);

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  QZgc::AtomMember url;  // a string or null
  QZgc::AtomMember data;
  QZgc::AtomMember contentType;
  QZgc::AtomMember requestHeaders;  // an Array or null
  QZgc::AtomMember method;          // an interned string
  QZgc::AtomMember userAgent;
  bool hasDigest = false;
  std::array<uint8_t, 32> digest{};
  std::string responseURL;    // written by the URL stream when it reports the HTTP status
  std::string redirectedURL;  // set by useRedirectedURL; replaces url for loading when not empty
  bool followRedirects = true;
  bool useCache = true;
  bool cacheResponse = true;
  double idleTimeout = 0;
  bool manageCookies = true;
  bool authenticate = true;
  bool httpAll = false;
};

// The user name and password stored for the host of `url` (its "host:port" key first; on ports 80 and
// 443 the bare host too) in the credentials table; false when none is stored.
bool lookupLoginCredentials(korvex::Atom table, const char* host, int32_t port, std::string* user,
                            std::string* password, korvex::AvmCore* core);

// A new request's instance procedure (the platform library's glue reaches it through url_request_glue.h).
korvex::ScriptObject* createURLRequestObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
