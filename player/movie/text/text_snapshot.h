// TextSnapshotData: the static text of one sprite as a single character sequence, for both script engines'
// text-snapshot objects: its length, its characters, searching, per-character selection and selection
// colour, hit testing near a point and per-glyph run records. The snapshot does not hold the sprite: it
// records the path from the display list's root to it (by depths or by instance names) and resolves it
// again on every call, so it quietly gives empty results once the sprite is gone. The glyph-level work
// (glyph text of a range, selection bytes, nearest glyph, run records) belongs to the static-text glyph walk
// and the text fields, reached through TextSnapshotHost.
#pragma once

#include <cstdint>

#include "player/core/util/vexil_string.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

class SObject;
class TextRunArray;  // the script array the run records go into

class TextSnapshotHost {
 public:
  virtual ~TextSnapshotHost() = default;
  // While the player closes or quits, or its collector is torn down, destroy touches no node.
  virtual bool isShuttingDown() const = 0;
  virtual String16Owner& strings() = 0;
  // Instance names, interned by the core player and compared as script names. The copy is
  // QZgc::systemAlloc memory; null for a node without a name.
  virtual char* copyInstanceName(SObject* node) = 0;
  virtual bool hasInstanceName(SObject* node, const char* name) = 0;
  // An edit-text node joins the snapshot of newer content when bit 10 of its field's flags is set; its
  // text has its lines separated by "\r".
  virtual bool editTextInSnapshot(SObject* node) = 0;
  virtual bool editTextContent(SObject* node, VexilString* out) = 0;
  // The glyph walk of a text node, glyph indexes first..last inclusive (last -1: to the end): its text
  // (false when the text data cannot be read), the selection flags, the selection colour, the glyph under
  // or nearest to a point (twips; 1 a direct hit, 0 the nearest glyph centre with its squared distance when
  // wantNearest, -1 nothing; *index is offset + the glyph's index), and one run record per glyph.
  virtual bool getText(SObject* node, int32_t first, int32_t last, VexilString* out) = 0;
  virtual void setTextSelected(SObject* node, int32_t first, int32_t last, bool select) = 0;
  virtual bool isTextSelected(SObject* node, int32_t index) = 0;
  virtual void setTextSelectColor(SObject* node, uint32_t color) = 0;
  virtual int hitTestText(SObject* node, int32_t x, int32_t y, bool wantNearest, int32_t offset,
                          int32_t* index, double* distanceSquared) = 0;
  virtual bool getTextRunInfo(SObject* node, int32_t first, int32_t last, int32_t offset,
                              TextRunArray* out) = 0;
};

class TextSnapshotData : public QZgc::GCObject {
 public:
  static constexpr int32_t kMaxPathLength = 32;

  struct Item {
    int32_t chars;
    int32_t depth;
    int32_t tabIndex;  // -1 without one
    char* name;        // owned; by-name snapshots only
  };

  // A snapshot of sprite (kinds 6, 97, 98) with a path from root; null when the sprite is no sprite, its
  // movie is unknown, it lies more than 32 levels below root, or a static text cannot be read.
  static TextSnapshotData* create(TextSnapshotHost& host, SObject* sprite, bool byName, SObject* root);
  ~TextSnapshotData() noexcept(false) override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  // Clears the selection of every item's node (unless the player shuts down) and releases what the record
  // holds; later calls give empty results.
  void destroy(TextSnapshotHost& host);
  SObject* resolveSprite(TextSnapshotHost& host) const;
  SObject* itemNode(TextSnapshotHost& host, SObject* sprite, int32_t index) const;

  // Each operation answers its empty result (0, false, "", -1) once the sprite is gone. Ranges are
  // inclusive and clamped to the characters.
  int32_t getCount(TextSnapshotHost& host) const;
  void setSelected(TextSnapshotHost& host, int32_t start, int32_t end, bool select);
  bool getSelected(TextSnapshotHost& host, int32_t start, int32_t end);
  VexilString16 getText(TextSnapshotHost& host, int32_t start, int32_t end, bool lineEndings);
  VexilString16 getSelectedText(TextSnapshotHost& host, bool lineEndings);
  // x, y and the maximum distance in pixels.
  int32_t hitTestTextNearPos(TextSnapshotHost& host, double x, double y, double maxDistance);
  int32_t findText(TextSnapshotHost& host, int32_t start, const VexilString16& text, bool caseSensitive);
  void setSelectColor(TextSnapshotHost& host, uint32_t color);
  bool getTextRunInfo(TextSnapshotHost& host, int32_t start, int32_t end, TextRunArray* out);

  int32_t pathLength() const { return pathLength_; }
  int32_t itemCount() const { return itemCount_; }
  const Item& item(int32_t i) const { return items_[i]; }
  const VexilString16& text() const { return text_; }

 private:
  TextSnapshotData() = default;
  bool build(TextSnapshotHost& host, SObject* sprite);
  void releaseOwned();
  // Clamps an inclusive range to the characters; false for an empty snapshot.
  bool clampRange(int32_t* start, int32_t* end) const;
  // Calls visit(node, first, last, offset) for every item the clamped range reaches into; false when the
  // sprite is gone or the snapshot empty.
  template <typename Visit>
  bool forEachInRange(TextSnapshotHost& host, int32_t start, int32_t end, Visit visit);

  int32_t pathLength_ = 0;
  int32_t pathDepths_[kMaxPathLength + 1] = {};  // entries 1..pathLength_
  int32_t charCount_ = 0;
  int32_t itemCount_ = 0;
  Item* items_ = nullptr;
  VexilString16 text_;
  QZgc::GCMember<SObject> root_;
  char* pathNames_[kMaxPathLength + 1] = {};
  int32_t byName_ = 0;
  int32_t version_ = 0;  // the sprite's SWF version, for text conversions
};

}  // namespace coreplayer
