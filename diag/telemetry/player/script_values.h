// Script values as telemetry values: a script atom becomes one TlmValue whose type is its AMF 3 marker,
// recursively for arrays, vectors and dictionaries, before the telemetry writer puts it on the wire. Other
// objects become an object value whose members are converted when the writer walks it.
//
// One identity map is shared by the whole conversion of a value, so that an object met twice becomes the
// same telemetry value and structures that contain themselves end. Values met again while they are still
// being converted form a cycle group (tlm_value.h), so a self-containing tree is released whole, as the
// stream reader does for decoded cycles. Nesting is bounded by the map's list of values in progress, not
// by the stack: past the reader's own nesting limit a value is sent as null.
#pragma once

#include <cstdint>

#include "diag/telemetry/tlm_array.h"
#include "diag/telemetry/tlm_value.h"
#include "player/core/util/hash_table.h"
#include "vm/core/atom.h"

namespace korvex {
class ClassClosure;
class Toplevel;
}  // namespace korvex

namespace diag {

// Where the values come from: the toplevel whose classes they are, the player's classes that the
// conversion tests against (a null class is never matched) and the movie's content version.
struct ScriptValueSource {
  korvex::Toplevel* toplevel = nullptr;
  korvex::ClassClosure* movieClipClass = nullptr;
  korvex::ClassClosure* xmlDocumentClass = nullptr;
  int32_t contentVersion = 0;
};

// From an object atom to the telemetry value made for it (object values only). The map holds one reference
// on each value; the values being converted are listed while their members are.
class TelemetryIdentityMap {
 public:
  static constexpr int32_t kBuckets = 127;
  TelemetryIdentityMap() : table_(kBuckets) {}
  ~TelemetryIdentityMap();
  TelemetryIdentityMap(const TelemetryIdentityMap&) = delete;
  TelemetryIdentityMap& operator=(const TelemetryIdentityMap&) = delete;

  // The value for the object with one more reference for the caller, or null. A value still in progress
  // (or one of a group being formed) makes the values in progress one group.
  TlmCounted* find(korvex::Atom object);
  // Enters a new value (its creator's reference becomes the map's) and lists it as in progress.
  void enterInProgress(korvex::Atom object, TlmCounted* value);
  // Its members are done; the group formed meanwhile is complete once nothing is in progress.
  void finished();
  bool full() const { return inProgress_.size() >= kTlmMaxNesting; }
  int32_t size() const { return table_.entryCount(); }

 private:
  coreplayer::HashTable table_;
  TlmList<TlmCounted*> inProgress_;
  TlmCycleGroup* pendingGroup_ = nullptr;
};

// One value; `map` null converts with a map of this call only.
TlmValue convertToTelemetryValue(const ScriptValueSource& source, korvex::Atom value,
                                 TelemetryIdentityMap* map);
// Converts and appends the value to the dense part of `list`.
void appendTelemetryValue(TlmArray& list, const ScriptValueSource& source, korvex::Atom value,
                          TelemetryIdentityMap* map);

}  // namespace diag
