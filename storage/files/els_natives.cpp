// The natives of vexil.data::EncryptedLocalStore over the platform store (storage/els). Every operation
// first demands the application-store privilege, then answers at once when the platform has no store for
// the content's API version, then reaches the store. Values are never logged.
#include <cstring>
#include <memory>
#include <string>

#include "natives/events/event_dispatch.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/security/item_store.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "storage/els/keychain_item_store.h"
#include "storage/files/els_class.h"
#include "storage/files/els_natives.h"
#include "storage/files/file_natives.h"
#include "storage/files/file_objects.h"
#include "vm/lib/bytearray_object.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

constexpr uint32_t kOutOfMemory = 3;
constexpr uint32_t kNotSupported = 8;

std::string itemName(korvex::String* s) {
  if (!s) return std::string();
  korvex::StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

PlayerAvmCore* storeCore(EncryptedLocalStoreClass* self) {
  return static_cast<PlayerAvmCore*>(self->core());
}

int32_t apiVersionOf(PlayerAvmCore* core) {
  ScriptPlayer* root = core->player()->rootMovie();
  return apiVersionOfSwf(root ? int32_t(root->swfVersion) : 0);
}

storage::KeychainItemStore* storeOf(EncryptedLocalStoreClass* self) {
  if (!self->storeMade) {
    self->storeMade = true;
    std::string home;
    const std::string keys = host::ItemStore::defaultKeyDirectory();
    CorePlayer* player = storeCore(self)->player();
    if (player->fileManager() && player->fileManager()->getHomeDirectory(&home) && !keys.empty()) {
      self->store = new storage::KeychainItemStore(home, keys, applicationIdOf(player));
      self->releaseStore = [](void* store) { delete static_cast<storage::KeychainItemStore*>(store); };
    }
  }
  return static_cast<storage::KeychainItemStore*>(self->store);
}

// The path of the stores that keep a file: made once, its directory created.
const std::string& storePathOf(EncryptedLocalStoreClass* self, const std::string& applicationId,
                               const std::string& publisherId) {
  if (!self->storePath.empty()) return self->storePath;
  host::CTFileManager* files = storeCore(self)->player()->fileManager();
  std::string support;
  if (!files || !files->getApplicationSupportDirectory(&support)) return self->storePath;
  const std::string owner =
      host::ItemStore::fileNameFor(applicationId + (publisherId.empty() ? "" : "." + publisherId));
  const std::string directory = apiVersionOf(storeCore(self)) >= 21 ? support + "/" + owner + "/ELS"
                                                                    : support + "/Quarnel/TARRO/ELS/" + owner;
  if (files->createDirectory(directory)) self->storePath = directory + "/PrivateEncryptedData";
  return self->storePath;
}

// The common prologue: the privilege, the platform's support, the store, the publisher check. Answers a
// status to return at once, or -1 to go on.
int64_t prologue(EncryptedLocalStoreClass* self, uint32_t unsupportedStatus) {
  PlayerAvmCore* core = storeCore(self);
  checkPrivilege(core, privilege::kFileAppstore);
  if (!encryptedLocalStoreSupported(apiVersionOf(core))) return unsupportedStatus;
  if (!storeOf(self)) return kOutOfMemory;
  // The publisher check (status 5 for a publisher id given at launch beside a verified one) always passes:
  // no publisher id comes with a launch on this platform.
  return -1;
}

// What the store's operations pass besides their own arguments: the item name, the application's ids and
// the store path.
struct StoreArguments {
  StoreArguments(EncryptedLocalStoreClass* self, korvex::String* name)
      : key(itemName(name)),
        app(applicationIdOf(storeCore(self)->player())),
        publisher(publisherIdOf(storeCore(self)->player())),
        path(storePathOf(self, app, publisher)) {}
  const std::string key, app, publisher;
  const std::string& path;
};

}  // namespace

int32_t apiVersionOfSwf(int32_t swfVersion) {
  if (swfVersion <= 9) return 1;
  if (swfVersion == 10) return 9;
  if (swfVersion >= 44) return 77;
  return 11 + 2 * (swfVersion - 11);
}

bool encryptedLocalStoreSupported(int32_t apiVersion) {
  return apiVersion > 14;
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::EncryptedLocalStoreClass;

bool EncryptedLocalStore_static_get_isSupported(EncryptedLocalStoreClass* self) {
  return coreplayer::encryptedLocalStoreSupported(coreplayer::apiVersionOf(coreplayer::storeCore(self)));
}

uint32_t EncryptedLocalStore_static_private_setItemNative(EncryptedLocalStoreClass* self,
                                                          korvex::String* name, korvex::ByteArrayObject* data,
                                                          bool digestBound) {
  const int64_t early = coreplayer::prologue(self, coreplayer::kNotSupported);
  if (early >= 0) return uint32_t(early);
  const coreplayer::StoreArguments a(self, name);
  // No application digest exists on this platform.
  if (digestBound) return 6;
  // The whole content, from offset 0 whatever the position.
  const uint8_t* bytes = data ? data->array().bytes() : nullptr;
  const uint32_t length = data ? data->array().length() : 0;
  return uint32_t(coreplayer::storeOf(self)->setItem(
      a.key.c_str(), bytes, length, a.app.data(), int32_t(a.app.size()), a.publisher.data(),
      int32_t(a.publisher.size()), a.path.data(), int32_t(a.path.size()), "", 0, false));
}

uint32_t EncryptedLocalStore_static_private_getItemNative(EncryptedLocalStoreClass* self,
                                                          korvex::String* name,
                                                          korvex::ByteArrayObject* data) {
  const int64_t early = coreplayer::prologue(self, 0);
  if (early >= 0) return uint32_t(early);
  const coreplayer::StoreArguments a(self, name);
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  char* digest = nullptr;
  uint32_t digestLength = 0;
  int32_t status = coreplayer::storeOf(self)->getItem(
      a.key.c_str(), a.app.data(), int32_t(a.app.size()), a.publisher.data(), int32_t(a.publisher.size()),
      a.path.data(), int32_t(a.path.size()), &bytes, &length, &digest, &digestLength);
  std::unique_ptr<uint8_t[]> owned(bytes);
  std::unique_ptr<char[]> ownedDigest(digest);
  // An item bound to a digest cannot be checked: this platform has no application digest.
  if (status == 0 && digestLength != 0) status = 6;
  if (status == 0 && length != 0 && data) {
    korvex::ByteArray& array = data->array();
    array.setLength(0);
    array.setPosition(0);
    array.write(bytes, length);
    array.setPosition(0);
  }
  if (bytes) std::memset(bytes, 0, length);
  return uint32_t(status);
}

uint32_t EncryptedLocalStore_static_private_removeItemNative(EncryptedLocalStoreClass* self,
                                                             korvex::String* name) {
  const int64_t early = coreplayer::prologue(self, 0);
  if (early >= 0) return uint32_t(early);
  const coreplayer::StoreArguments a(self, name);
  return uint32_t(coreplayer::storeOf(self)->removeItem(a.key.c_str(), a.app.data(), int32_t(a.app.size()),
                                                        a.publisher.data(), int32_t(a.publisher.size()),
                                                        a.path.data(), int32_t(a.path.size())));
}

uint32_t EncryptedLocalStore_static_private_resetNative(EncryptedLocalStoreClass* self) {
  const int64_t early = coreplayer::prologue(self, 0);
  if (early >= 0) return uint32_t(early);
  const coreplayer::StoreArguments a(self, nullptr);
  return uint32_t(coreplayer::storeOf(self)->reset(a.app.data(), int32_t(a.app.size()), a.path.data(),
                                                   int32_t(a.path.size())));
}

}  // namespace scripts_platform::natives
