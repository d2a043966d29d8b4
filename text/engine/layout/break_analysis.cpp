// The analysis walks the buffer (nested groups included, each inheriting the rotation of its group) and turns
// the client's classifications and the line-break machine's reports into slot and mark fields. A value the
// element's own break setting left on a mark (none, any, all) is never replaced.
#include "text/engine/layout/break_analysis.h"

#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/composer_client.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

namespace {

void assignCharClasses(GlyphBuffer* b, int32_t first, int32_t end, uint32_t rotation,
                       LineComposerClient* client) {
  for (int32_t i = first; i < end; ++i) {
    const uint32_t r = (rotation + GlyphBuffer::textRotation(b, i)) & 3;
    const uint32_t kind = GlyphBuffer::slotKind(b, i);
    if (kind == kSlotGroup) {
      if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i))
        assignCharClasses(nested, 0, GlyphBuffer::count(nested), r, client);
    } else if (kind == kSlotCharacter) {
      const int cls = client->charClassOf ? client->charClassOf(client, GlyphBuffer::glyph(b, i), r & 1) : 3;
      GlyphBuffer::setCharClass(b, i, static_cast<uint32_t>(cls));
    }
  }
}

void assignRunClasses(GlyphBuffer* b, int32_t first, int32_t end, LineComposerClient* client) {
  for (int32_t i = first; i < end;) {
    const uint32_t kind = GlyphBuffer::slotKind(b, i);
    if (kind == kSlotCharacter) {
      int32_t j = i + 1;
      while (j < end && GlyphBuffer::slotKind(b, j) == kSlotCharacter) ++j;
      client->assignCompositionClasses(client, b, i, j);
      i = j;
      continue;
    }
    if (kind == kSlotInlineGraphic) {
      GlyphBuffer::setCompositionClass(b, i, 3);
    } else if (kind == kSlotGroup) {
      if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i))
        assignRunClasses(nested, 0, GlyphBuffer::count(nested), client);
      GlyphBuffer::setCompositionClass(b, i, 4);
    } else {
      GlyphBuffer::setCompositionClass(b, i, 0);
    }
    ++i;
  }
}

struct BreakWalk {
  BreakClassSource base;
  GlyphBuffer* buffer;
  LineComposerClient* client;
};

int classAt(BreakClassSource* self, uint32_t position) {
  auto* walk = reinterpret_cast<BreakWalk*>(self);
  GlyphBuffer* b = walk->buffer;
  const auto i = static_cast<int32_t>(position);
  const uint32_t kind = GlyphBuffer::slotKind(b, i);
  if (kind == kSlotGroup) return kBreakClassGroup;
  if (kind != kSlotCharacter) return kBreakClassNonCharacter;
  const int32_t c = GlyphBuffer::glyph(b, i);
  if (c == 0x00AD) return kBreakClassSoftHyphen;
  return walk->client->breakClassOf ? walk->client->breakClassOf(walk->client, c) : lineBreakClass(c);
}

void reportBreak(BreakClassSource* self, uint32_t position, int mark) {
  GlyphBuffer* b = reinterpret_cast<BreakWalk*>(self)->buffer;
  const auto i = static_cast<int32_t>(position);
  if (i > GlyphBuffer::count(b) || GlyphBuffer::breakOpportunity(b, i) != 0) return;
  GlyphBuffer::setBreakOpportunity(b, i, mark == 1 ? 2 : 3);
}

}  // namespace

void analyseBreaks(GlyphBuffer* b, int32_t first, int32_t end, LineComposerClient* client) {
  if (first < 0 || end > GlyphBuffer::count(b) || first >= end || GlyphBuffer::status(b) != 0) return;
  assignCharClasses(b, first, end, 0, client);
  assignRunClasses(b, first, end, client);
  BreakWalk walk{{classAt, reportBreak}, b, client};
  runBreakStateMachine(static_cast<uint32_t>(first), static_cast<uint32_t>(end), &walk.base,
                       lineBreakStateTable(), lineBreakColumnClass);
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer::breakOpportunity(b, i) == 0) GlyphBuffer::setBreakOpportunity(b, i, 1);
  }
  GlyphBuffer::setBreakOpportunity(b, end, 3);
}

}  // namespace fontengine
