// The node side of the text snapshot: the glyph-level operations of TextSnapshotHost answered by the
// static-text glyph walk. What needs the core player or a script engine (shutdown state, strings,
// instance names, text fields, the run-record objects) stays with the derived host.
#pragma once

#include "player/movie/text/static_text_read.h"
#include "player/movie/text/text_snapshot.h"

namespace coreplayer {

// The script side's writer of one run record: its properties in the order of GlyphRunSink's records, the
// font as text, the selection as a flag, everything else numbers.
class GlyphRunRecordWriter {
 public:
  virtual ~GlyphRunRecordWriter() = default;
  virtual void text(const char* name, const std::string& value) = 0;
  virtual void number(const char* name, double value) = 0;
  virtual void flag(const char* name, bool value) = 0;
};
void writeGlyphRunRecord(const GlyphRunInfo& run, GlyphRunRecordWriter& out);

class StaticTextSnapshotHost : public TextSnapshotHost {
 public:
  // The whole glyph text for last -1, without line breaks (the snapshot adds its own between nodes), as
  // UTF-8.
  bool getText(SObject* node, int32_t first, int32_t last, VexilString* out) override;
  void setTextSelected(SObject* node, int32_t first, int32_t last, bool select) override;
  bool isTextSelected(SObject* node, int32_t index) override;
  void setTextSelectColor(SObject* node, uint32_t color) override;
  int hitTestText(SObject* node, int32_t x, int32_t y, bool wantNearest, int32_t offset, int32_t* index,
                  double* distanceSquared) override;
  bool getTextRunInfo(SObject* node, int32_t first, int32_t last, int32_t offset, TextRunArray* out) override;

 protected:
  // One new record object in the script array; false ends the records.
  virtual bool appendRunRecord(TextRunArray* out, const GlyphRunInfo& run) = 0;

 private:
  class RunSink;
};

}  // namespace coreplayer
