// KeychainItemStore: the encrypted local store's platform store, one generic-password item per name with
// the label "Quarnel.APS" and the name as the account, over the platform's protected item store
// (host::ItemStore). The accessibility "after first unlock, this device only" cannot be enforced here; it is
// recorded with an item when the item is first added. The store path, the publisher id and the digest of the
// store interface are not used by this store, and it never binds items to a digest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/security/item_store.h"

namespace coreplayer::storage {

class KeychainItemStore {
 public:
  // The accessibility recorded with a new item.
  static constexpr const char* kAccessibility = "AfterFirstUnlockThisDeviceOnly";

  // The application's items in <home>/Library/Keychains/<app>.items, its key in <keyDirectory>/<app>.key.
  KeychainItemStore(const std::string& home, const std::string& keyDirectory,
                    const std::string& applicationId);
  virtual ~KeychainItemStore() = default;
  // Destroys the store (a null one is ignored).
  static void release(KeychainItemStore* store) { delete store; }

  virtual int32_t setItem(const char* key, const uint8_t* data, uint32_t length, const char* applicationId,
                          int32_t applicationIdLength, const char* publisherId, int32_t publisherIdLength,
                          const char* storePath, int32_t storePathLength, const char* digest,
                          int32_t digestLength, bool bindToDigest);
  // On success *data is a new buffer of *length bytes (operator new[], the caller's); null and 0 for no
  // item. The digest out-values are always null and 0.
  virtual int32_t getItem(const char* key, const char* applicationId, int32_t applicationIdLength,
                          const char* publisherId, int32_t publisherIdLength, const char* storePath,
                          int32_t storePathLength, uint8_t** data, uint32_t* length, char** digest,
                          uint32_t* digestLength);
  virtual int32_t removeItem(const char* key, const char* applicationId, int32_t applicationIdLength,
                             const char* publisherId, int32_t publisherIdLength, const char* storePath,
                             int32_t storePathLength);
  virtual int32_t reset(const char* applicationId, int32_t applicationIdLength, const char* storePath,
                        int32_t storePathLength);

 private:
  host::ItemStore items_;
};

}  // namespace coreplayer::storage
