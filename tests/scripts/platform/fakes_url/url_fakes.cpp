// Strong definitions of the stream natives that URLLoader's compiled members call, replacing the weak
// fallbacks in this folder's test binary only. The state is the one of url_fakes.h.
#include "tests/scripts/platform/fakes_url/url_fakes.h"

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

namespace fakes {

UrlFakes& urlFakes() {
  static UrlFakes state;
  return state;
}

void resetUrlFakes() {
  UrlFakes& f = urlFakes();
  f.streams.clear();
}

}  // namespace fakes

namespace natives {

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
