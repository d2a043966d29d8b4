// The legacy script objects that stand for the renderer's filters: each one an object of the content's own
// "vexil.filters." class, of the filter's legacy kind (28 to 36), holding its own copy of the filter in a
// collected record, so that the copy goes with the object. A node's filter list is read as a new array of
// such objects, and an array of them becomes a filter list again.
#pragma once

#include <memory>

#include "legacy/object/script_atom.h"
#include "render/soft/filter_core.h"
#include "vm/gc/gc.h"

namespace coreplayer {

class CorePlayer;
class ScriptObject;
struct FilterList;

// The native record of a legacy filter object, the filter natives' and the player's alike: the filter,
// owned by a collected holder that the object keeps as its traced native pointer, so that it goes with the
// object.
class LegacyFilterRecord : public QZgc::GCObject {
 public:
  // A holder of core; null when the collector has no memory for it.
  static LegacyFilterRecord* make(QZgc::GC* gc, std::unique_ptr<BitmapFilterCore> core);
  bool gcTrace(QZgc::GC*, size_t) override { return false; }

  std::unique_ptr<BitmapFilterCore> core;
};

// The filter a legacy filter object holds; null for any other value.
BitmapFilterCore* legacyFilterCoreOf(ScriptAtom value);
// Makes o a filter object of the core's kind holding the core; false (o left alone) when the core is of no
// filter kind or no holder could be made.
bool attachFilterCore(ScriptObject* o, std::unique_ptr<BitmapFilterCore> core);
// A new object for the filter: a plain object, which becomes a filter object with its own copy of the
// filter, its class as "constructor" and its class's prototype when the global "vexil.filters.<class>" and
// that class's "prototype" are objects.
ScriptObject* legacyFilterObject(CorePlayer* player, const BitmapFilterCore& filter);
// A new array of the list's filters as legacy filter objects, in list order (empty for null).
ScriptObject* legacyFilterArray(CorePlayer* player, const FilterList* list);
// Appends copies of the filters that the array's elements hold, in element order; elements of other kinds,
// and any value that is not an array, add nothing.
void appendLegacyFilters(ScriptAtom array, FilterList* out);

}  // namespace coreplayer
