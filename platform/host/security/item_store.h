// ItemStore: the platform's protected store of small named items of one application, the stand-in for the
// device's keychain. The items live in one file per application under the sandbox home; every item (its
// account name, its recorded accessibility and its bytes) is sealed with AES-256-GCM, the label and the
// application id bound to it as authenticated data, so the file shows no name and no value. The key is 32
// random bytes in a file of its own outside the sandbox home (the user's configuration directory): a copied
// sandbox carries no key. The key file and its directory must belong to the user and admit nobody else.
// The whole file is replaced atomically on every change (temporary file, sync, rename, directory sync).
//
// Statuses: 0 success, 1 the store could not be read or written (a damaged file, a wrong key, a refused key
// file, a failed write); a damaged store refuses every operation but reset, which removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class ItemStore {
 public:
  // The label every item of the store carries.
  static constexpr const char* kLabel = "Quarnel.APS";

  // `storeFile` holds the items, `keyFile` the key (made, with its directory, when missing).
  ItemStore(std::string storeFile, std::string keyFile, std::string applicationId);

  // $XDG_CONFIG_HOME/tarro/keys, else $HOME/.config/tarro/keys; empty when neither is set.
  static std::string defaultKeyDirectory();
  // A file name for an identifier: the identifier itself when it is made of letters, digits, '.', '-' and
  // '_' and does not begin with '.', else the hex SHA-256 of it.
  static std::string fileNameFor(const std::string& identifier);

  // Adds the item or replaces its bytes (an existing item keeps the accessibility it was added with).
  int32_t setItem(const std::string& account, const uint8_t* data, size_t length,
                  const std::string& accessibility);
  // *found false (and status 0) when there is no such item.
  int32_t getItem(const std::string& account, std::vector<uint8_t>* data, bool* found);
  // A missing item is success.
  int32_t removeItem(const std::string& account);
  // Removes every item of the application; always 0.
  int32_t reset();

  // One sealed item as the file keeps it.
  struct SealedItem {
    uint8_t nonce[12];
    std::vector<uint8_t> ciphertext;
    uint8_t tag[16];
  };
  // The file reader: false for anything but a whole, well-formed file (nothing is decrypted here).
  static bool parse(const uint8_t* bytes, size_t size, std::vector<SealedItem>* items);

 private:
  struct Item {
    std::string account;
    std::string accessibility;
    std::vector<uint8_t> data;
  };
  bool load(std::vector<Item>* items);
  bool save(const std::vector<Item>& items);
  bool key(uint8_t out[32], bool create);
  std::string authenticatedData() const;

  std::string storeFile_;
  std::string keyFile_;
  std::string applicationId_;
};

}  // namespace host
