// URLRequestObject's construction and the request-side operations: the effective URL, the body bytes
// and the credentials lookup.
#include "natives/net/url_request_object.h"

#include <cstring>

#include "natives/instance_glue.h"
#include "net/loader/url_stream_provider.h"
#include "net/security/security_access.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/net/multipart_check.h"
#include "player/core/player/core_player.h"
#include "player/core/util/code_page.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace ids = scripts_platform_ids;
using korvex::Atom;

namespace {

constexpr int32_t kHeaderRefusedError = 2096;
constexpr int32_t kHeadersTooLongError = 2145;

bool isText(Atom a) {
  return korvex::isString(a);
}
korvex::String* textOf(Atom a) {
  return isText(a) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(a)) : nullptr;
}
bool isSet(Atom a) {
  return a != korvex::kEmptyAtom && !korvex::isNullOrUndefined(a);
}
bool methodIs(Atom method, const char* lower, const char* upper) {
  korvex::String* m = textOf(method);
  return m && (m->equalsLatin1(lower) || m->equalsLatin1(upper));
}

// The running code holds "httpAll" when its security context is application content.
bool runningCodeHasHttpAll(korvex::AvmCore* core) {
  PlayerCodeContext* code = currentCodeContext(core);
  if (!code) return false;
  auto* context = dynamic_cast<SecurityContext*>(code->securityContext());
  return context && context->getSandboxType() == SecurityAccess::kApplication;
}

}  // namespace

korvex::ScriptObject* createURLRequestObjectInstance(korvex::ScriptObject* classObject) {
  auto* request = static_cast<URLRequestObject*>(korvex::createInstanceOf<URLRequestObject>(classObject));
  request->initialize();
  return request;
}

void URLRequestObject::initialize() {
  korvex::AvmCore* c = core();
  url = korvex::kNullObjectAtom;
  data = korvex::kNullObjectAtom;
  contentType = korvex::kNullObjectAtom;
  requestHeaders = korvex::kNullObjectAtom;
  method = c->internStringLatin1("GET")->toAtom();
  httpAll = runningCodeHasHttpAll(c);
  korvex::ClassClosure* defaults =
      static_cast<PlayerToplevel*>(toplevel())->platformClass(ids::kClass_URLRequestDefaults);
  if (!defaults) return;
  auto flag = [&](uint32_t slot) { return defaults->getSlotAtom(slot) == korvex::kTrueAtom; };
  followRedirects = flag(ids::kSlot_URLRequestDefaults_static_private__followRedirects);
  manageCookies = flag(ids::kSlot_URLRequestDefaults_static_private__manageCookies);
  authenticate = flag(ids::kSlot_URLRequestDefaults_static_private__authenticate);
  useCache = flag(ids::kSlot_URLRequestDefaults_static_private__useCache);
  cacheResponse = flag(ids::kSlot_URLRequestDefaults_static_private__cacheResponse);
  idleTimeout = korvex::AvmCore::toNumber(
      defaults->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__idleTimeout));
  Atom agent = defaults->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__userAgent);
  if (!isText(agent))
    agent = defaults->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__defaultUserAgent);
  userAgent = isText(agent) ? agent : korvex::kNullObjectAtom;
}

void URLRequestObject::requireApplication() {
  if (!httpAll) toplevel()->throwError(korvex::kSecurityErrorClass, 3205);
}

bool URLRequestObject::hasPostData() const {
  return isSet(data) && methodIs(method, "post", "POST");
}

korvex::String* URLRequestObject::effectiveURL() {
  korvex::AvmCore* c = core();
  if (!isText(url)) toplevel()->throwNullArgumentError("url");
  korvex::String* base = redirectedURL.empty() ? textOf(url) : c->newStringUTF8Cstr(redirectedURL.c_str());
  if (!isSet(data) || !methodIs(method, "get", "GET")) return base;
  korvex::String* query = c->atomToString(data);
  // A base that already holds a query takes the data after "&".
  const bool hasQuery = base->indexOfChar('?', 0, base->length()) >= 0;
  return c->concatStrings(c->concatStrings(base, c->internStringLatin1(hasQuery ? "&" : "?")), query);
}

std::optional<std::vector<uint8_t>> URLRequestObject::bodyBytes() {
  if (!isSet(data)) return std::nullopt;
  if (!httpAll && !methodIs(method, "post", "POST")) return std::nullopt;
  if (korvex::isObject(data)) {
    if (auto* bytes = dynamic_cast<korvex::ByteArrayObject*>(
            reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(data)))) {
      const korvex::ByteArray& array = bytes->array();
      const uint32_t n = array.length();
      const uint8_t* from = array.bytes();
      return std::vector<uint8_t>(from, from + n);
    }
  }
  korvex::StringUtf8Buffer text(core()->atomToString(data));
  auto* playerCore = dynamic_cast<PlayerAvmCore*>(core());
  CorePlayer* player = playerCore ? playerCore->player() : nullptr;
  if (player && player->useCodePage) {
    char* converted = utf8ToSystemCodePage(text.c_str());
    const auto* from = reinterpret_cast<const uint8_t*>(converted);
    std::vector<uint8_t> out(from, from + std::strlen(converted));
    QZgc::systemFree(converted);
    return out;
  }
  const auto* from = reinterpret_cast<const uint8_t*>(text.c_str());
  return std::vector<uint8_t>(from, from + text.length());
}

std::optional<RequestHeaderText> URLRequestObject::buildHeaderText() {
  korvex::AvmCore* c = core();
  if (!korvex::isObject(requestHeaders)) return std::nullopt;
  auto utf8 = [&](Atom value) {
    korvex::StringUtf8Buffer text(c->atomToString(value));
    return std::string(text.c_str(), size_t(text.length()));
  };
  auto* list = reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(requestHeaders));
  korvex::ClassClosure* headerClass =
      static_cast<PlayerToplevel*>(toplevel())->platformClass(kURLRequestHeaderClass);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (uint32_t i = 0; headerClass && i < list->getLength(); i++) {
    Atom item = list->getUintProperty(i);
    if (!headerClass->isType(item) || korvex::isNullOrUndefined(item)) continue;
    auto* header = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(item));
    std::string name = utf8(header->getSlotAtom(ids::kSlot_URLRequestHeader_name));
    std::string value = utf8(header->getSlotAtom(ids::kSlot_URLRequestHeader_value));
    if (value.empty() && !name.empty()) value = "\"\"";
    pairs.emplace_back(std::move(name), std::move(value));
  }
  std::optional<std::string> type;
  if (isText(contentType)) type = utf8(contentType);
  HeaderRefusal refuse = [&](const std::string& refused) {
    toplevel()->throwArgumentError(kHeaderRefusedError, c->newStringUTF8Cstr(refused.c_str()));
  };
  HeaderFilter filter;
  if (httpAll) {
    filter = [&](const std::string& name) {
      korvex::MethodEnv* method = vtable()->method(ids::kDisp_URLRequest_private_shouldFilterHTTPHeader);
      Atom argv[2] = {toAtom(), c->newStringUTF8Cstr(name.c_str())->toAtom()};
      return method && method->coerceEnter(1, argv) == korvex::kTrueAtom;
    };
  }
  RequestHeaderText result = buildHttpHeaders(type, pairs, refuse, filter);
  if (result.text.size() > 8191) toplevel()->throwArgumentError(kHeadersTooLongError);
  if (!httpAll) result.contentTypeGiven = false;
  return result;
}

UrlResolution URLRequestObject::resolveForLoad(SecurityContext* context) {
  korvex::String* url = effectiveURL();
  // A relative URL of application content resolves against the application's directory, as the
  // application's own rules say ("data.txt" from app:/dir/Main.swf is app:/dir/data.txt); any other URL
  // (or a player without those rules) resolves against the requester's URL.
  auto* player = dynamic_cast<PlayerAvmCore*>(core());
  if (player && context && url) {
    korvex::String* base = core()->newStringUTF8Cstr(context->url().url.c_str());
    if (korvex::String* mapped = player->resolveAppURL(url, base)) url = mapped;
  }
  korvex::StringUtf8Buffer text(url);
  UrlResolution resolved;
  resolved.set(text.c_str(), context ? &context->url() : nullptr, context != nullptr);
  return resolved;
}

bool URLRequestObject::hasMultipartBody(bool allowMissingType) {
  if (!hasPostData()) return false;
  korvex::String* type = textOf(contentType);
  if (!type && !allowMissingType) return false;
  const std::optional<std::vector<uint8_t>> body = bodyBytes();
  std::string typeText;
  if (type) {
    korvex::StringUtf8Buffer t(type);
    typeText.assign(t.c_str(), size_t(t.length()));
  }
  return isRefusedMultipartBody(typeText.c_str(),
                                body ? reinterpret_cast<const char*>(body->data()) : nullptr,
                                body ? body->size() : 0);
}

void URLRequestObject::configureLoader(URLStreamProvider* provider, SecurityContext* context,
                                       const UrlResolution& target, int32_t checkMode) {
  korvex::AvmCore* c = core();
  const std::optional<RequestHeaderText> headers = buildHeaderText();
  auto utf8 = [&](Atom value) {
    korvex::StringUtf8Buffer text(c->atomToString(value));
    return std::string(text.c_str(), size_t(text.length()));
  };
  std::string methodText = isText(method) ? utf8(method) : std::string("GET");
  if (methodText == "get" || methodText == "post")
    for (char& ch : methodText) ch = char(ch - 'a' + 'A');
  const std::optional<std::string> agent = isText(userAgent) ? std::optional(utf8(userAgent)) : std::nullopt;
  const std::optional<std::vector<uint8_t>> body = bodyBytes();

  URLStreamProvider::Request r;
  r.url = target;
  if (body) {
    r.data = body->data();
    r.dataLength = uint32_t(body->size());
  }
  r.headers = headers && !headers->text.empty() ? headers->text.c_str() : nullptr;
  r.method = methodText.c_str();
  r.userAgent = agent ? agent->c_str() : nullptr;
  r.options.manageCookies = manageCookies;
  r.options.followRedirects = followRedirects;
  r.options.useCache = useCache;
  r.options.cacheResponse = cacheResponse;
  r.options.authenticate = authenticate;
  r.options.httpAll = httpAll;
  r.idleTimeoutMs = idleTimeout;
  r.security = std::make_unique<UrlStreamSecurity>(provider->gc(), context, checkMode);
  PlayerCodeContext* code = currentCodeContext(c);
  r.contentVersion = code ? int32_t(code->swfVersion()) : 0;
  provider->setRequest(std::move(r));
  provider->contentTypeGiven = headers && headers->contentTypeGiven;

  korvex::ClassClosure* defaults =
      static_cast<PlayerToplevel*>(toplevel())->platformClass(ids::kClass_URLRequestDefaults);
  std::string user, password;
  if (defaults &&
      lookupLoginCredentials(
          defaults->getSlotAtom(ids::kSlot_URLRequestDefaults_static_private__loginCredentials),
          target.getHost().c_str(), target.port, &user, &password, c) &&
      !user.empty()) {
    provider->authUser = user;
    provider->authPassword = password;
  }
}

bool URLRequestObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  korvex::ScriptObject::gcTrace(gc, cursor);
  url.trace(gc);
  data.trace(gc);
  contentType.trace(gc);
  requestHeaders.trace(gc);
  method.trace(gc);
  userAgent.trace(gc);
  return false;
}

bool lookupLoginCredentials(Atom table, const char* host, int32_t port, std::string* user,
                            std::string* password, korvex::AvmCore* core) {
  if (!korvex::isObject(table) || !host || !*host) return false;
  auto* object = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(table));
  auto entryOf = [&](const std::string& key) {
    korvex::String* name = core->internString(core->newStringUTF8Cstr(key.c_str()));
    return object->getAtomProperty(name->toAtom());
  };
  Atom entry = entryOf(std::string(host) + ":" + std::to_string(port));
  if (korvex::isNullOrUndefined(entry) && (port == 443 || port == 80)) entry = entryOf(host);
  if (!korvex::isObject(entry)) return false;
  auto* record = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(entry));
  auto field = [&](const char* name, std::string* out) {
    Atom value = record->getAtomProperty(core->internStringLatin1(name)->toAtom());
    if (korvex::isNullOrUndefined(value)) return;
    korvex::StringUtf8Buffer text(core->atomToString(value));
    out->assign(text.c_str(), size_t(text.length()));
  };
  field("user", user);
  field("pw", password);
  return true;
}

}  // namespace coreplayer
