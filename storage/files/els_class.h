// The class object of vexil.data::EncryptedLocalStore: the platform store (made by the first native that
// needs it; null when it could not be made) and the store path, built once. Header only, so that the
// platform library's generated tables see the complete type; the store itself is the natives' own.
#pragma once

#include <string>

#include "vm/core/class_closure.h"

namespace coreplayer {

class EncryptedLocalStoreClass : public korvex::ClassClosure {
 public:
  explicit EncryptedLocalStoreClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  ~EncryptedLocalStoreClass() override {
    if (releaseStore) releaseStore(store);
  }
  void* store = nullptr;  // a storage::KeychainItemStore
  void (*releaseStore)(void*) = nullptr;
  bool storeMade = false;
  std::string storePath;
};

}  // namespace coreplayer
