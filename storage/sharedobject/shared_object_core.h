// SharedObjectCore: the record of one shared object that a script created, held by the player's
// SharedObjectList: its key and file paths (shared_object_paths.h), its flags, and the operations of its
// life on the device: load at creation, change detection, flush with the storage limit, the atomic store of
// a file image, close and detach. The body of the file (shared_object_file.h) comes from the virtual
// writeBody/readBody of the script world that owns the object; SharedObjectCoreAS3 is the newer world's,
// which reaches its script object through the narrow SharedObjectOwner face.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "legacy/object/owner_links.h"
#include "vm/core/atom.h"

namespace korvex {
class ScriptObject;
class String;
class Toplevel;
}  // namespace korvex

namespace coreplayer {
class LegacyBridge;
class ScriptObject;
class SharedObjectConnection;
class ScriptValueReader;
class ScriptValueWriter;
}  // namespace coreplayer

namespace coreplayer::storage {

class SharedObjectList;

enum SharedObjectFlag : uint16_t {
  kSharedPersistentHere = 1,    // persistent on this device
  kSharedPersistentServer = 2,  // persistent on the server
  kSharedLocal = 4,
  kSharedSecure = 8,
};

// What the newer world's record needs of its script object (vexil.net::SharedObject).
class SharedObjectOwner {
 public:
  virtual ~SharedObjectOwner() = default;
  virtual korvex::Toplevel* toplevel() = 0;
  // The plain script object of the "data" property; never null.
  virtual korvex::ScriptObject* data() = 0;
  // Replaces "data" by a new empty plain object.
  virtual void resetData() = 0;
  // 0 (AMF0) or 3 (AMF3).
  virtual uint32_t objectEncoding() = 0;
  // The last file image compared (none: length 0).
  virtual const uint8_t* image() = 0;
  virtual int32_t imageLength() = 0;
  virtual void setImage(const uint8_t* bytes, int32_t length) = 0;
  // The synchronisation state of a property of a remote object: 0 when absent; state 0 removes the name.
  virtual uint8_t pendingState(korvex::String* name) = 0;
  virtual void setPendingState(korvex::String* name, uint8_t state) = 0;

  // ---- a remote object's exchange with its server (nothing happens by default)
  // Every entry of the pending table, by name.
  virtual std::vector<std::pair<std::string, uint8_t>> pendingStates() { return {}; }
  // The change list of one server message (an Array of plain objects), as a "sync" event.
  virtual void dispatchSync(korvex::Atom changeList) {}
  // A status of the server (or "SharedObject.UriMismatch" at connect), with its level.
  virtual void dispatchStatus(const char* code, const char* level) {}
  // A send event of the server: the handler on the client (or the object); false when there is none.
  virtual bool callHandler(korvex::String* name, const korvex::Atom* args, int32_t argc) { return false; }
};

// The record itself is the legacy world's: its body is the property records of the data object of its
// legacy script object ("data" of the object of kind 19), written by the legacy AMF0 serialiser.
inline constexpr uint8_t kObjectSharedObject = 19;
inline constexpr uint8_t kObjectSharedObjectData = 20;

class SharedObjectCore : public SharedDataRecord {
 public:
  // bridge: the first engine of the player (legacy records only).
  explicit SharedObjectCore(SharedObjectList& list, LegacyBridge* bridge = nullptr);
  virtual ~SharedObjectCore();
  SharedObjectCore(const SharedObjectCore&) = delete;
  SharedObjectCore& operator=(const SharedObjectCore&) = delete;

  // ---- the script world's operations
  // Unlinks the record from its list.
  virtual void detach();
  // A new empty data object (kind 20) as "data" of the legacy script object.
  virtual void resetData(bool fresh);
  // The body of the file image; true when at least one property record was written.
  virtual bool writeBody(ScriptValueWriter& out, int32_t flags);
  // Applies the body up to end (the end of tag 2).
  virtual void readBody(ScriptValueReader& in, int32_t end, int32_t flags);
  // Links the data object's object values to it (the legacy world's change tracking).
  virtual void afterLoad();
  // The script toplevel whose values the body carries (none for the legacy world).
  virtual korvex::Toplevel* toplevel() { return nullptr; }
  // The newer world compares the current image with the last one (and keeps the image it built for the
  // flush that asked); the legacy world's data objects set dirty themselves.
  virtual void compareImage() {}
  // The collector's questions about the script object that owns the record (none for the legacy world's
  // records, whose script objects keep them): whether it is that object, and whether the collector is
  // about to sweep it.
  virtual bool ownedBy(const void* object) const { return false; }
  virtual bool ownerUnreachable() const { return false; }

  // ---- life on the device
  // At creation, after the paths were built: loads loadedPath (or migrates the oldest-location file).
  void load(const std::string& oldestPath);
  // False for an object that is not persistent here, when the limit refuses the image, or when the store
  // fails; dirty then stays set.
  bool flush(bool force, double minimumBytes);
  // Writes the image to the target atomically (temporary file, fsync, rename over the target, fsync of the
  // directory); an empty image removes the files instead.
  bool store(const uint8_t* bytes, int32_t length, bool empty);
  void close();

  // ---- the legacy world's change tracking (owner_links.h)
  void markProperty(const std::string& name) override;
  void markChanged() override;
  bool isRemoteRecord() const override { return !isLocal(); }

  bool isLocal() const { return (flags & kSharedLocal) != 0; }
  bool isPersistentHere() const { return (flags & kSharedPersistentHere) != 0; }
  SharedObjectList& list() const { return list_; }

  std::string key;
  std::string name;
  std::string remoteUri;
  std::string storageKey;
  std::string legacyPath;
  std::string path;
  std::string loadedPath;
  std::string legacyDomainDir;
  std::string domainDir;
  uint32_t version = 0;
  uint32_t headerWord = 0;
  std::string contextUrl;
  SharedObjectCore* next = nullptr;
  int32_t sequence = 0;
  uint16_t flags = 0;
  bool connecting = true;
  bool dirty = false;
  bool needsSync = false;
  bool inCallback = false;
  bool closePending = false;
  bool linked = false;
  // ---- attached to a server (remote objects)
  SharedObjectConnection* connection = nullptr;
  bool awaitingAck = false;
  // Milliseconds between change messages (infinite: only forced sends), and the time of the last one.
  double sendInterval = 0;
  double lastSendTime = -std::numeric_limits<double>::infinity();
  // The legacy script object (kind 19); its owner, the script that made it, keeps it alive.
  ScriptObject* scriptObject = nullptr;
  // The synchronisation state of each property of a remote legacy object, by name.
  std::map<std::string, uint8_t> syncStates;

 protected:
  // The object under "data" of the legacy script object, or null.
  ScriptObject* legacyData();
  // The image compareImage built, taken by the flush that follows it.
  std::unique_ptr<ScriptValueWriter> builtImage_;
  int32_t builtLength_ = 0;
  bool builtEmpty_ = false;

 private:
  SharedObjectList& list_;
  LegacyBridge* bridge_;
};

// The newer script world's record.
class SharedObjectCoreAS3 : public SharedObjectCore {
 public:
  SharedObjectCoreAS3(SharedObjectList& list, SharedObjectOwner& owner);

  void resetData(bool fresh) override;
  bool writeBody(ScriptValueWriter& out, int32_t flags) override;
  void readBody(ScriptValueReader& in, int32_t end, int32_t flags) override;
  void compareImage() override;
  korvex::Toplevel* toplevel() override;
  SharedObjectOwner& owner() const { return owner_; }

 private:
  SharedObjectOwner& owner_;
};

}  // namespace coreplayer::storage
