// GroupSpecifier's natives: the SHA-256 digest of a byte array as 64 lower-case hex digits, a random
// string of up to 32 bytes from the kernel's source (null above 32, and null when the source fails: no
// weaker source is used), and the file version of the calling content.
#include <array>
#include <cstdint>
#include <string>

#include "platform/host/digest.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_owners.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/random_pool.h"
#include "vm/core/toplevel.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::natives {

namespace {

constexpr uint32_t kMaxRandomBytes = 32;

korvex::String* latin1(korvex::ScriptObject* self, const std::string& text) {
  return self->core()->newStringLatin1(text.data(), int32_t(text.size()));
}

}  // namespace

korvex::String* GroupSpecifier_static_private_calcSHA256Digest(korvex::ClassClosure* self,
                                                               korvex::ByteArrayObject* data) {
  if (!data) self->toplevel()->throwTypeError(korvex::kConvertNullToObjectError);
  korvex::ByteArray& bytes = data->array();
  return latin1(self, host::hexDigest(host::sha256(bytes.bytes(), bytes.length())));
}

korvex::String* GroupSpecifier_static_private_GetCryptoRandomString(korvex::ClassClosure* self,
                                                                    uint32_t length) {
  if (length > kMaxRandomBytes) return nullptr;
  std::array<uint8_t, kMaxRandomBytes> random{};
  if (length && !korvex::readRandomBytes(random.data(), length)) return nullptr;
  return latin1(self, host::hexDigest(random.data(), length));
}

int32_t GroupSpecifier_private_get_swfVersion(korvex::ScriptObject* self) {
  return int32_t(coreplayer::toplevelOf(self)->currentCodeContextOrThrow()->swfVersion());
}

}  // namespace scripts_platform::natives
