// Each operation names its node's glyphs by the indexes the snapshot gives; the glyph count for the
// selection record is the number of glyphs the walk reaches.
#include "player/movie/text/static_text_host.h"

#include <limits>
#include <string>

#include "player/core/util/utf16.h"
#include "player/movie/text/static_text_walk.h"

namespace coreplayer {

void writeGlyphRunRecord(const GlyphRunInfo& run, GlyphRunRecordWriter& out) {
  out.text("font", run.font);
  out.number("color", static_cast<double>(run.color));
  out.number("indexInRun", run.indexInRun);
  out.number("height", run.height);
  out.number("matrix_a", run.a);
  out.number("matrix_b", run.b);
  out.number("matrix_c", run.c);
  out.number("matrix_d", run.d);
  out.number("matrix_tx", run.tx);
  out.number("matrix_ty", run.ty);
  out.flag("selected", run.selected);
  if (!run.hasCorners) return;
  static constexpr const char* kCorners[8] = {"corner0x", "corner0y", "corner1x", "corner1y",
                                              "corner2x", "corner2y", "corner3x", "corner3y"};
  for (int i = 0; i < 8; i++) out.number(kCorners[i], run.corners[i]);
}

class StaticTextSnapshotHost::RunSink final : public GlyphRunSink {
 public:
  RunSink(StaticTextSnapshotHost* host, TextRunArray* out) : host_(host), out_(out) {}
  bool append(const GlyphRunInfo& run) override { return host_->appendRunRecord(out_, run); }

 private:
  StaticTextSnapshotHost* host_;
  TextRunArray* out_;
};

bool StaticTextSnapshotHost::getText(SObject* node, int32_t first, int32_t last, VexilString* out) {
  std::u16string units;
  if (last < 0) last = std::numeric_limits<int32_t>::max();
  if (!getStaticText(node, first, last, nullptr, &units, nullptr)) return false;
  const auto count = static_cast<int32_t>(units.size());
  const int32_t size = utf16ToUtf8Into(units.data(), count, nullptr, 0) + 1;
  std::string utf8(static_cast<size_t>(size), '\0');
  utf16ToUtf8Into(units.data(), count, utf8.data(), size);
  out->assign(utf8.c_str(), -1);
  return true;
}

void StaticTextSnapshotHost::setTextSelected(SObject* node, int32_t first, int32_t last, bool select) {
  coreplayer::setTextSelected(node, staticTextGlyphCount(node), first, last, select ? 1 : 0);
}

bool StaticTextSnapshotHost::isTextSelected(SObject* node, int32_t index) {
  return coreplayer::isTextSelected(node, index, index);
}

void StaticTextSnapshotHost::setTextSelectColor(SObject* node, uint32_t color) {
  coreplayer::setTextSelectColor(node, staticTextGlyphCount(node), color);
}

int StaticTextSnapshotHost::hitTestText(SObject* node, int32_t x, int32_t y, bool wantNearest, int32_t offset,
                                        int32_t* index, double* distanceSquared) {
  double best = std::numeric_limits<double>::infinity();
  int32_t nearest = -1;
  const int32_t hit = coreplayer::hitTestText(node, x, y, offset, wantNearest ? &best : nullptr, &nearest);
  if (hit >= 0) {
    *index = hit;
    return 1;
  }
  if (wantNearest && nearest >= 0) {
    *index = nearest;
    *distanceSquared = best;
    return 0;
  }
  return -1;
}

bool StaticTextSnapshotHost::getTextRunInfo(SObject* node, int32_t first, int32_t last, int32_t,
                                            TextRunArray* out) {
  RunSink sink(this, out);
  return coreplayer::getTextRunInfo(node, first, last, sink);
}

}  // namespace coreplayer
