// The native halves of vexil.net::SharedObject: the class object (`SharedObjectClass`: the default object
// encoding and the stored backup flag) and the instances (`SharedObjectObject`, a bridge object over its
// legacy twin of class 2106: the data object, the object encoding, the last file image, the pending table
// of property states, the client and the record the player's list keeps for it). The record belongs to the
// list; it goes with the script object when the collector finds that unreachable, and the object forgets
// it when the list goes first. Header only apart from the out-of-line members of the natives' library, so
// that the platform library's generated tables see the complete types.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/rtmp/bridge/avm1_bridge.h"
#include "vm/core/atom.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

namespace storage {
class SharedObjectCore;
}

class SharedObjectClass : public korvex::ClassClosure {
 public:
  explicit SharedObjectClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
  uint32_t defaultObjectEncoding = 3;
  bool preventBackup = false;
};

class SharedObjectObject : public AVM1BridgeObject {
 public:
  SharedObjectObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~SharedObjectObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Callbacks addressed to the object itself go to its client when one is set.
  bool invokeScriptCallback(const char* name, const ScriptAtom* args, int32_t argc,
                            korvex::ScriptObject* target, ScriptAtom* result) override;
  // The plain object of "data", made on first use.
  korvex::ScriptObject* data();
  void resetData();
  // The record in the player's list (null before getLocal and after the list went).
  storage::SharedObjectCore* record = nullptr;

  uint32_t objectEncoding = 3;
  std::vector<uint8_t> image;
  // The state of each property of a remote object's data awaiting the server (bit 0 changed, bit 1 sent).
  std::map<std::string, uint8_t> pending;
  QZgc::RCMember<korvex::ScriptObject> client;

 private:
  QZgc::RCMember<korvex::ScriptObject> data_;
};

// A weak instance procedure, so that an executable without the storage natives still links and its
// SharedObject instances are plain event dispatchers.
[[gnu::weak]] korvex::ScriptObject* createSharedObjectInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
