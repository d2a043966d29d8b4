// The neighbours of the local-connection tests: first-engine objects as the legacy engine would present
// them, a sender that notes what onStatus it heard, and an AMF0 message to a target.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "net/localconnection/local_connection_manager.h"
#include "vm/gc/gc.h"

namespace coreplayer::localconnection_testing {

// First-engine objects as the legacy engine would present them: a sandbox each, one collected handle each,
// and gone once unloaded.
class FakeObjects : public LegacyObjectServices {
 public:
  explicit FakeObjects(QZgc::GC* gc) : gc_(gc) {}
  ~FakeObjects() override {
    for (ScriptObject* o : objects_) delete reinterpret_cast<int*>(o);
  }
  ScriptObject* make(int32_t sandbox) {
    auto* object = reinterpret_cast<ScriptObject*>(new int(sandbox));
    objects_.push_back(object);
    sandbox_[object] = sandbox;
    return object;
  }
  SecurityContext* effectiveSecurityContext(ScriptObject* o) override { return context(o); }
  SecurityContext* recordedSecurityContext(ScriptObject* o) override { return context(o); }
  int32_t sandboxType(SecurityContext* c) override { return int32_t(reinterpret_cast<uintptr_t>(c) - 100); }
  ScriptObjectHandle* handleOf(ScriptObject* o) override {
    auto& h = handles_[o];
    if (!h) {
      h = static_cast<ScriptObjectHandle*>(gc_->alloc(16, QZgc::kZero));
      target_[h] = o;
    }
    return h;
  }
  ScriptObject* resolve(ScriptObjectHandle* h, int32_t) override { return target_[h]; }
  void deliverMessage(ScriptObject* owner, const uint8_t* body, uint32_t length,
                      LocalConnectionDelivery*) override {
    delivered.push_back({owner, std::string(reinterpret_cast<const char*>(body), length)});
  }
  void unload(ScriptObject* o) { target_[handles_[o]] = nullptr; }

  std::vector<std::pair<ScriptObject*, std::string>> delivered;

 private:
  SecurityContext* context(ScriptObject* o) {
    return reinterpret_cast<SecurityContext*>(uintptr_t(100 + sandbox_[o]));
  }
  QZgc::GC* gc_;
  std::vector<ScriptObject*> objects_;
  std::map<ScriptObject*, int32_t> sandbox_;
  std::map<ScriptObject*, ScriptObjectHandle*> handles_;
  std::map<ScriptObjectHandle*, ScriptObject*> target_;
};

// A sender that notes the onStatus levels it heard.
struct Sender : LocalConnectionSender {
  Sender(std::vector<std::string>* heard, int32_t sandbox = 0, int32_t version = 10)
      : heard(heard), sandbox(sandbox), version(version) {}
  int32_t sandboxType() override { return sandbox; }
  int32_t movieVersion() override { return version; }
  void reportStatus(bool posted) override { heard->push_back(posted ? "status" : "error"); }
  std::vector<std::string>* heard;
  int32_t sandbox, version;
};

// An AMF0 message to `target`: its name as the first value, then `rest` as opaque bytes.
inline std::vector<uint8_t> messageTo(const std::string& target, size_t total = 0) {
  std::vector<uint8_t> m = {2, uint8_t(target.size() >> 8), uint8_t(target.size())};
  m.insert(m.end(), target.begin(), target.end());
  if (m.size() < total) m.resize(total, 'z');
  return m;
}

}  // namespace coreplayer::localconnection_testing
