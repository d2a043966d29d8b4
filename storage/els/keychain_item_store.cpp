#include "storage/els/keychain_item_store.h"

#include <cstring>
#include <vector>

namespace coreplayer::storage {

KeychainItemStore::KeychainItemStore(const std::string& home, const std::string& keyDirectory,
                                     const std::string& applicationId)
    : items_(home + "/Library/Keychains/" + host::ItemStore::fileNameFor(applicationId) + ".items",
             keyDirectory + "/" + host::ItemStore::fileNameFor(applicationId) + ".key", applicationId) {}

int32_t KeychainItemStore::setItem(const char* key, const uint8_t* data, uint32_t length, const char*,
                                   int32_t, const char*, int32_t, const char*, int32_t, const char*, int32_t,
                                   bool) {
  return items_.setItem(key ? key : "", data, length, kAccessibility);
}

int32_t KeychainItemStore::getItem(const char* key, const char*, int32_t, const char*, int32_t, const char*,
                                   int32_t, uint8_t** data, uint32_t* length, char** digest,
                                   uint32_t* digestLength) {
  *data = nullptr;
  *length = 0;
  *digest = nullptr;
  *digestLength = 0;
  std::vector<uint8_t> bytes;
  bool found = false;
  const int32_t status = items_.getItem(key ? key : "", &bytes, &found);
  if (status != 0 || !found || bytes.empty()) return status;
  // The largest 32-bit length is an allocation that cannot be had.
  if (bytes.size() >= UINT32_MAX) return 3;
  *data = new uint8_t[bytes.size()];
  std::memcpy(*data, bytes.data(), bytes.size());
  *length = uint32_t(bytes.size());
  return 0;
}

int32_t KeychainItemStore::removeItem(const char* key, const char*, int32_t, const char*, int32_t,
                                      const char*, int32_t) {
  return items_.removeItem(key ? key : "");
}

int32_t KeychainItemStore::reset(const char*, int32_t, const char*, int32_t) {
  return items_.reset();
}

}  // namespace coreplayer::storage
