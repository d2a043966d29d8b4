// The native record of an extension context, the process-wide registry of live records, and the status
// event message. The registry answers other threads whether a VREContext is still live and under which
// player request to post; only the player thread reads a record's weak reference to its context object.
#include "platform/services/extensions/extension_native_context.h"

#include <unordered_set>

#include "platform/services/extensions/extension_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/util/scoped_lock.h"
#include "vm/gc/gc.h"
#include "vm/gc/weak_ref.h"

namespace coreplayer {

namespace {

constexpr size_t kRegistryBuckets = 127;

struct Registry {
  Registry() : records(kRegistryBuckets) {}
  TMutex lock;
  std::unordered_set<const void*> records;  // guarded by lock
};

// Made on first use and never destroyed: status events may still come from other threads while the
// process ends.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

// ---- ExtensionNativeContext

ExtensionNativeContext::ExtensionNativeContext(ExtensionContextObject* context, CorePlayer* player,
                                               QZgc::GC* gc)
    : NetworkASync(player),
      QZgc::GCRoot(gc, this, sizeof(ExtensionNativeContext), QZgc::GCRoot::kExactRoot),
      weakContext_(gc->getWeakRef(context)) {
  ExtensionContextRegistry::insert(this);
}

ExtensionNativeContext::~ExtensionNativeContext() {
  if (ExtensionContextObject* context = contextObject()) context->nativeContextGone = 1;
  ExtensionContextRegistry::remove(this);
}

ExtensionContextObject* ExtensionNativeContext::contextObject() {
  return weakContext_ ? static_cast<ExtensionContextObject*>(weakContext_->get()) : nullptr;
}

void ExtensionNativeContext::retire() {
  disposed_.store(1);
  ExtensionContextRegistry::remove(this);
  cancelAndRelease();
}

bool ExtensionNativeContext::gcTrace(QZgc::GC* gc, size_t) {
  gc->markItem(weakContext_);
  return false;
}

// ---- ExtensionContextRegistry

void ExtensionContextRegistry::insert(ExtensionNativeContext* record) {
  Registry& r = registry();
  CriticalSectionLock hold(r.lock.section);
  r.records.insert(record);
}

void ExtensionContextRegistry::remove(ExtensionNativeContext* record) {
  Registry& r = registry();
  CriticalSectionLock hold(r.lock.section);
  r.records.erase(record);
}

bool ExtensionContextRegistry::lookup(const void* record, CorePlayer** player, int64_t* id) {
  Registry& r = registry();
  CriticalSectionLock hold(r.lock.section);
  if (!r.records.count(record)) return false;
  // A registered record is alive: its destructor leaves the registry under this lock first.
  auto* live = static_cast<const ExtensionNativeContext*>(record);
  *player = live->player.load();
  *id = live->id;
  return true;
}

ExtensionContextObject* ExtensionContextRegistry::findContext(const void* record) {
  Registry& r = registry();
  CriticalSectionLock hold(r.lock.section);
  if (!r.records.count(record)) return nullptr;
  return const_cast<ExtensionNativeContext*>(static_cast<const ExtensionNativeContext*>(record))
      ->contextObject();
}

// ---- ExtensionStatusEventMessage

void ExtensionStatusEventMessage::handle(NetworkASync* request) {
  auto* record = static_cast<ExtensionNativeContext*>(request);
  ExtensionContextObject* context = record->contextObject();
  if (!context) return;
  PlayerAvmCore* core = context->playerCore();
  korvex::String* code =
      core->newStringUTF8(reinterpret_cast<const uint8_t*>(code_.data()), int32_t(code_.size()));
  korvex::String* level =
      core->newStringUTF8(reinterpret_cast<const uint8_t*>(level_.data()), int32_t(level_.size()));
  context->dispatchStatusEvent(core->internConstantString("status"), false, false, code, level);
}

}  // namespace coreplayer
