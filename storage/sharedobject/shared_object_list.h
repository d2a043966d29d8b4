// SharedObjectList: the player's shared-object records, newest first, with the cached storage roots and
// the creation counter. It is the core player's shared-object part: the frame pass's flush(2) is
// service(2); the root player's clear runs service(1) and then destroys every record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/core/player/player_parts.h"

namespace host {
class CTFileManager;
}

namespace coreplayer::storage {

class SharedObjectCore;

// What the path builder and the flush read of the player's settings.
struct SharedObjectSettings {
  // The vendor's settings domain: its settings pages may not be reached through shared objects. The
  // default names no real host.
  std::string vendorSettingsDomain = "settings.vendor.invalid";
  // The storage limit of the settings for an object's context: bytes, -1 none, -2 no limit (what this
  // platform answers).
  int32_t storageLimit = -2;
};

class SharedObjectList : public coreplayer::SharedObjectList {
 public:
  explicit SharedObjectList(host::CTFileManager& files);
  ~SharedObjectList() override;

  void flush(int reason) override { service(reason); }
  void close() override {
    service(1);
    destroyAll();
  }
  // Records whose script object the collector is about to sweep or reap are destroyed.
  void releaseUnreachable(QZgc::GC* gc) override;
  void releaseFor(void* object) override;

  // Every record from the head: a close requested during a callback runs; with flag 1 a persistent
  // object is flushed; an attached remote object sends its changes when its send interval has passed.
  void service(int32_t flags);
  // Destroys every record, emptying the list.
  void destroyAll();
  // Registering a new record: its sequence number, at the head, empty data.
  void add(SharedObjectCore* core);
  void unlink(SharedObjectCore* core);
  // The newest record of the key (ASCII case ignored): remote (a URI given) or local, with the secure bit.
  SharedObjectCore* find(const std::string& key, const std::string* remoteUri, bool serverPersistent,
                         bool secure) const;

  host::CTFileManager& files() const { return files_; }

  SharedObjectCore* head = nullptr;
  std::string legacyRoot;
  std::string storageRoot;
  int32_t count = 0;
  SharedObjectSettings settings;
  // The player's time in milliseconds: remote objects stamp their messages and pace their sends with it.
  std::function<double()> clock = [] { return 0.0; };

 private:
  host::CTFileManager& files_;
};

}  // namespace coreplayer::storage
