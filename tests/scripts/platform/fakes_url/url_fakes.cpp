// Strong definitions of the URL natives that the URL classes' compiled members call, replacing the weak
// fallbacks in the test binaries only. The state is the one of url_fakes.h.
#include "tests/scripts/platform/fakes_url/url_fakes.h"

#include <algorithm>
#include <cstdlib>

#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/array_object.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace {

using korvex::Atom;

Atom pin(Atom value) {
  fakes::UrlFakes& f = fakes::urlFakes();
  if (korvex::isObject(value) || korvex::isString(value)) {
    if (f.pins == fakes::UrlFakes::kPins) abort();  // a test that keeps this many values is broken
    f.pinned[f.pins++] = reinterpret_cast<void*>(korvex::atomPointer(value));
  }
  return value;
}

Atom atomOf(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}
korvex::String* stringOf(Atom a) {
  return a && korvex::isString(a) ? reinterpret_cast<korvex::String*>(korvex::atomPointer(a)) : nullptr;
}

fakes::RequestState& request(const void* self) {
  return fakes::urlFakes().requests[self];
}

void requireApplication(korvex::ScriptObject* self) {
  if (fakes::urlFakes().sandboxType != "application")
    self->toplevel()->throwError(korvex::kSecurityErrorClass, 3205);
}

}  // namespace

namespace fakes {

UrlFakes& urlFakes() {
  static UrlFakes state;
  return state;
}

void resetUrlFakes() {
  UrlFakes& f = urlFakes();
  f.sandboxType = "application";
  f.requests.clear();
  f.streams.clear();
  f.credentials = 0;
  for (void*& p : f.pinned) p = nullptr;
  f.pins = 0;
}

}  // namespace fakes

namespace natives {

// ---- URLRequest
korvex::String* URLRequest_get_url(coreplayer::URLRequestObject* self) {
  return stringOf(request(self).url);
}
void URLRequest_set_url(coreplayer::URLRequestObject* self, korvex::String* value) {
  request(self).url = pin(atomOf(value));
}
korvex::String* URLRequest_get_method(coreplayer::URLRequestObject* self) {
  Atom m = request(self).method;
  return m ? stringOf(m) : self->core()->internStringLatin1("GET");
}
void URLRequest_private_setMethod(coreplayer::URLRequestObject* self, korvex::String* value) {
  request(self).setMethodCalls++;
  if (!value) self->toplevel()->throwNullArgumentError("method");
  request(self).method = pin(value->toAtom());
}
korvex::ArrayObject* URLRequest_get_requestHeaders(coreplayer::URLRequestObject* self) {
  Atom h = request(self).headers;
  return h && !korvex::isNull(h) ? reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(h)) : nullptr;
}
void URLRequest_private_setRequestHeaders(coreplayer::URLRequestObject* self, korvex::ArrayObject* value) {
  request(self).headers = pin(value ? value->toAtom() : korvex::kNullObjectAtom);
}
korvex::String* URLRequest_get_userAgent(coreplayer::URLRequestObject* self) {
  requireApplication(self);
  return stringOf(request(self).userAgent);
}
void URLRequest_set_userAgent(coreplayer::URLRequestObject* self, korvex::String* value) {
  requireApplication(self);
  request(self).userAgent = pin(atomOf(value));
}
double URLRequest_get_idleTimeout(coreplayer::URLRequestObject* self) {
  requireApplication(self);
  return request(self).idleTimeout;
}
void URLRequest_private__SetIdleTimeout(coreplayer::URLRequestObject* self, double value) {
  requireApplication(self);
  request(self).idleTimeout = value;
}

// ---- URLRequestDefaults and Security
Atom URLRequestDefaults_static_private_initLoginCredentials(coreplayer::URLRequestDefaultsClass* self) {
  korvex::ClassClosure* object = self->toplevel()->objectClass();
  Atom argv[1] = {object->toAtom()};
  fakes::urlFakes().credentials = pin(object->construct(0, argv));
  return fakes::urlFakes().credentials;
}
korvex::String* URLRequestDefaults_static_private_initUA(coreplayer::URLRequestDefaultsClass* self) {
  return self->core()->newStringUTF8Cstr(fakes::urlFakes().defaultUserAgent.c_str());
}
korvex::String* Security_static_get_sandboxType(coreplayer::SecurityClass* self) {
  return self->core()->newStringUTF8Cstr(fakes::urlFakes().sandboxType.c_str());
}

// ---- URLStream
void URLStream_load(coreplayer::URLStreamObject* self, coreplayer::URLRequestObject* req) {
  fakes::StreamState& s = fakes::urlFakes().streams[self];
  s.loads.push_back(req);
  s.connected = true;
}
void URLStream_readBytes(coreplayer::URLStreamObject* self, korvex::ByteArrayObject* bytes, uint32_t offset,
                         uint32_t length) {
  fakes::StreamState& s = fakes::urlFakes().streams[self];
  uint32_t n = length == 0 || length > s.body.size() ? uint32_t(s.body.size()) : length;
  bytes->array().setPosition(offset);
  bytes->array().write(s.body.data(), n);
  s.body.erase(0, n);
}
void URLStream_close(coreplayer::URLStreamObject* self) {
  fakes::StreamState& s = fakes::urlFakes().streams[self];
  if (!s.connected) self->toplevel()->throwIOError(2029);
  s.connected = false;
}
bool URLStream_get_connected(coreplayer::URLStreamObject* self) {
  return fakes::urlFakes().streams[self].connected;
}
uint32_t URLStream_get_bytesAvailable(coreplayer::URLStreamObject* self) {
  return uint32_t(fakes::urlFakes().streams[self].body.size());
}

}  // namespace natives

}  // namespace scripts_platform
