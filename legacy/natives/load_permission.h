// The permission check that the first engine's loads ask before they go out (or, with a policy-file check,
// whatever its answer).
#pragma once

#include <string>

#include "legacy/object/script_object.h"
#include "net/security/security_check_request.h"
#include "vm/gc/gc_object.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

// The permission check of `url` for content of `context`, the URL resolved against the content's root; the
// answer is given on the player thread, once. Without the security layer's context nothing can allow it:
// the answer is a refusal, at once.
void checkLoadPermission(QZgc::GCObject* context, const std::string& url, const char* headerText,
                         SecurityCheckRequest::Callback answer);

// The object that waits for an answer, seen weakly: the answer reaches it only while it lives.
class WeakReceiver final : public QZgc::GCRoot {
 public:
  WeakReceiver(QZgc::GC* gc, ScriptObject* object) : QZgc::GCRoot(gc, true), ref_(gc->getWeakRef(object)) {}
  bool gcTrace(QZgc::GC* gc, size_t) override {
    gc->markItem(ref_);
    return false;
  }
  ScriptObject* object() const { return static_cast<ScriptObject*>(ref_->get()); }

 private:
  QZgc::GCWeakRef* ref_;
};

}  // namespace coreplayer
