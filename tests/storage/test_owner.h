// The script side of one newer-world shared object for tests, benchmarks and fuzz targets: its data object
// lives in a root slot the caller gives, its image and pending table in plain containers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/sharedobject/shared_object_core.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/lib/vm_string.h"

namespace coreplayer::storage::testing {

using korvex::Atom;

// The script side of one newer-world shared object.
class TestOwner : public SharedObjectOwner {
 public:
  TestOwner(korvex::Toplevel* toplevel, void** slot, uint32_t encoding)
      : toplevel_(toplevel), slot_(slot), encoding(encoding) {
    resetData();
  }
  korvex::Toplevel* toplevel() override { return toplevel_; }
  korvex::ScriptObject* data() override { return static_cast<korvex::ScriptObject*>(*slot_); }
  void resetData() override {
    korvex::ClassClosure* cls = toplevel_->objectClass();
    Atom argv[1] = {cls->toAtom()};
    auto* o = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(cls->construct(0, argv)));
    // The root slot does not keep a counted object from the zero-count reaping: the owner counts it, as
    // the script object's member would.
    o->incrementRef();
    if (counted_) counted_->decrementRef();
    counted_ = o;
    *slot_ = o;
  }
  uint32_t objectEncoding() override { return encoding; }
  const uint8_t* image() override { return image_.empty() ? nullptr : image_.data(); }
  int32_t imageLength() override { return int32_t(image_.size()); }
  void setImage(const uint8_t* bytes, int32_t length) override {
    image_.assign(bytes, bytes + (bytes ? length : 0));
  }
  uint8_t pendingState(korvex::String* name) override {
    auto it = pending.find(utf8(name));
    return it == pending.end() ? 0 : it->second;
  }
  void setPendingState(korvex::String* name, uint8_t state) override {
    if (state) {
      pending[utf8(name)] = state;
    } else {
      pending.erase(utf8(name));
    }
  }
  // ---- a remote object's exchange: what reached the script side, as text
  std::vector<std::pair<std::string, uint8_t>> pendingStates() override {
    return {pending.begin(), pending.end()};
  }
  // Each change list as "name:code" entries, separated by ";".
  void dispatchSync(Atom changes) override {
    auto* list = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(changes));
    std::string text;
    const uint32_t n = list->getLengthProperty();
    for (uint32_t i = 0; i < n; i++) {
      auto* entry = reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(list->getUintProperty(i)));
      Atom name = toplevel_->getPublicProperty(entry, toplevel_->core()->internStringLatin1("name"));
      Atom code = toplevel_->getPublicProperty(entry, toplevel_->core()->internStringLatin1("code"));
      if (i) text += ";";
      if (korvex::isString(name)) text += utf8(toplevel_->core()->atomToString(name));
      text += ':';
      text += utf8(toplevel_->core()->atomToString(code));
    }
    syncs.push_back(text);
    if (duringSync) duringSync();
  }
  void dispatchStatus(const char* code, const char* level) override {
    statuses.push_back(std::string(code) + "/" + level);
  }
  bool callHandler(korvex::String* name, const Atom* args, int32_t argc) override {
    handlers.push_back(utf8(name) + "/" + std::to_string(argc));
    return true;
  }
  std::vector<std::string> syncs;
  std::vector<std::string> statuses;
  std::vector<std::string> handlers;
  std::function<void()> duringSync;

  static std::string utf8(korvex::String* s) {
    korvex::StringUtf8Buffer b(s);
    return std::string(b.c_str(), size_t(b.length()));
  }

  std::map<std::string, uint8_t> pending;

 private:
  korvex::Toplevel* toplevel_;
  void** slot_;
  korvex::ScriptObject* counted_ = nullptr;
  std::vector<uint8_t> image_;

 public:
  uint32_t encoding;
};

}  // namespace coreplayer::storage::testing
