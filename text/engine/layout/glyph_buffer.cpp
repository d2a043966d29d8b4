// The glyph buffer's record, accessors and structural operations. Every allocating step allocates before it
// moves anything, so a refused request leaves count, capacity, both arrays and every ownership as they were.
// Ownership moves are explicit: a slot owns its private extension (with its set-aside run and component
// list) and, by kind, its nested buffer and bounds or its inline box; a copied slot hands them over.
#include "text/engine/layout/glyph_buffer.h"

#include <cstring>

namespace fontengine {

const GlyphSlotExtra defaultSlotExtra = {
    0, 3, 3, nullptr, 0, 0, 0, 0, nullptr, 0, 1, 0, 0, 0, 0, 0, 0,
};

namespace {

constexpr EngineError failure(uint32_t site, uint32_t kind) {
  return engineErrorCode(site, kGlyphBufferModule, kind);
}

constexpr uint32_t kMaxSlots = 0x7FFFFFF0;
constexpr uint16_t kSplitMarkSettings = 0xF | (1 << 4) | (1 << 7);  // ligatures exotic, no break, kerning on

GlyphSlot newSlot(int32_t character) {
  GlyphSlot s;
  std::memset(&s, 0, sizeof s);
  s.glyph = character;
  s.extra = &defaultSlotExtra;
  s.pointSize = 2048;
  s.attrs = 0xFF003;
  return s;
}

bool isPrivate(const GlyphSlotExtra* e) {
  return e && e != &defaultSlotExtra;
}

// The one place a slot's extension is written: only private blocks are, so the cast never reaches the
// default.
GlyphSlotExtra* writable(const GlyphSlotExtra* e) {
  return const_cast<GlyphSlotExtra*>(e);
}

bool hasSavedRun(const GlyphBuffer* b, int32_t i) {
  const GlyphSlotExtra* e = b->slots[i].extra;
  return e && e->savedRun;
}

int32_t highestSavedBelow(const GlyphBuffer* b, int32_t limit) {
  for (int32_t k = limit - 1; k >= 0; --k) {
    if (hasSavedRun(b, k)) return k;
  }
  return -1;
}

// After slots moved, lastSavedSlot names the highest slot holding a run again (only scanned while runs
// exist).
void refreshLastSavedSlot(GlyphBuffer* b) {
  if (b->lastSavedSlot >= 0) b->lastSavedSlot = highestSavedBelow(b, b->count_);
}

// Frees everything slot i owns. Its set-aside run goes too when destroySaved (else the caller took it).
void discardSlot(GlyphBuffer* b, int32_t i, bool destroySaved) {
  GlyphSlot& s = b->slots[i];
  const uint32_t kind = s.flags & 7;
  if (kind == kSlotGroup) {
    GlyphBuffer::destroy(s.nested);
    releaseBlock(b->allocator_, s.groupBounds);
    s.nested = nullptr;
    s.groupBounds = nullptr;
  } else if (kind == kSlotInlineGraphic) {
    releaseBlock(b->allocator_, s.inlineBox);
    s.inlineBox = nullptr;
  }
  GlyphBuffer::releaseSlotExtra(b, i, destroySaved);
}

// A private copy of an extension without the parts only one slot may own; none with the status set.
GlyphSlotExtra* copyExtraWithoutOwned(GlyphBuffer* b, const GlyphSlotExtra* from, uint32_t site) {
  auto* e = static_cast<GlyphSlotExtra*>(b->allocator_->alloc(b->allocator_, sizeof(GlyphSlotExtra)));
  if (!e) {
    GlyphBuffer::setStatus(b, failure(site, kKindOutOfMemory));
    return nullptr;
  }
  *e = *from;
  e->savedRun = nullptr;
  e->savedCount = 0;
  e->components = nullptr;
  return e;
}

template <typename Field, typename Value>
void storeExtra(GlyphBuffer* b, int32_t i, Field GlyphSlotExtra::*field, Value v) {
  if (b->slots[i].extra->*field == static_cast<Field>(v)) return;
  if (GlyphSlotExtra* e = GlyphBuffer::makeSlotExtraPrivate(b, i)) e->*field = static_cast<Field>(v);
}

}  // namespace

// --- creation

GlyphBuffer* GlyphBuffer::create(GlyphAllocator* allocator, EngineError* status, uint32_t clientTag) {
  auto* b = allocRecord<GlyphBuffer>(allocator);
  if (!b) {
    setEngineError(status, failure(1, kKindOutOfMemory));
    return nullptr;
  }
  b->allocator_ = allocator;
  b->clientTag_ = clientTag;
  b->lastSavedSlot = -1;
  if (reserve(b, 1)) b->marks[0] = {0, SourceMark::kDefaultSettings};
  return b;
}

void GlyphBuffer::destroy(GlyphBuffer* b) {
  if (!b) return;
  GlyphAllocator* a = b->allocator_;
  for (int32_t i = 0; i < b->count_; ++i) discardSlot(b, i, true);
  // Not only when capacity is set: a refused first reservation can leave a grown slot array behind.
  releaseBlock(a, b->slots);
  releaseBlock(a, b->marks);
  releaseBlock(a, b->boundaries);
  a->release(a, b);
}

bool GlyphBuffer::reserve(GlyphBuffer* b, int64_t n) {
  if (n <= b->capacity) return true;
  if (n > kMaxSlots) {
    setStatus(b, failure(2, kKindOutOfMemory));
    return false;
  }
  GlyphAllocator* a = b->allocator_;
  const auto slots = static_cast<size_t>(n);
  void* grown = a->resize(a, b->slots, slots * sizeof(GlyphSlot));
  if (!grown) {
    setStatus(b, failure(3, kKindOutOfMemory));
    return false;
  }
  b->slots = static_cast<GlyphSlot*>(grown);  // larger than capacity says until the marks follow: harmless
  grown = a->resize(a, b->marks, (slots + 1) * sizeof(SourceMark));
  if (!grown) {
    setStatus(b, failure(4, kKindOutOfMemory));
    return false;
  }
  b->marks = static_cast<SourceMark*>(grown);
  b->capacity = static_cast<int32_t>(n);
  return true;
}

void GlyphBuffer::releaseSlotExtra(GlyphBuffer* b, int32_t i, bool destroySaved) {
  const GlyphSlotExtra* e = b->slots[i].extra;
  if (!isPrivate(e)) return;
  if (destroySaved) destroy(e->savedRun);
  releaseBlock(b->allocator_, e->components);
  releaseBlock(b->allocator_, writable(e));
  b->slots[i].extra = nullptr;
}

GlyphSlotExtra* GlyphBuffer::makeSlotExtraPrivate(GlyphBuffer* b, int32_t i) {
  const GlyphSlotExtra* e = b->slots[i].extra;
  if (isPrivate(e)) return writable(e);
  auto* fresh = static_cast<GlyphSlotExtra*>(b->allocator_->alloc(b->allocator_, sizeof(GlyphSlotExtra)));
  if (!fresh) {
    setStatus(b, failure(5, kKindOutOfMemory));
    return nullptr;
  }
  *fresh = defaultSlotExtra;
  b->slots[i].extra = fresh;
  return fresh;
}

// --- accessors

void GlyphBuffer::setAdvanceExtents(GlyphBuffer* b, int32_t i, int32_t before, int32_t after) {
  storeExtra(b, i, &GlyphSlotExtra::advanceBefore, before);
  b->slots[i].advanceAfter = after;
}

void GlyphBuffer::setSpaceBefore(GlyphBuffer* b, int32_t i, int32_t v) {
  storeExtra(b, i, &GlyphSlotExtra::spaceBefore, v);
}

int32_t GlyphBuffer::pointSizeRunEnd(const GlyphBuffer* b, int32_t i, int32_t end) {
  int32_t k = i + 1;
  while (k < end && b->slots[k].pointSize == b->slots[i].pointSize) ++k;
  return k < end ? k : end;
}

int32_t GlyphBuffer::fontRunEnd(const GlyphBuffer* b, int32_t i, int32_t end) {
  int32_t k = i + 1;
  while (k < end && b->slots[k].font == b->slots[i].font) ++k;
  return k < end ? k : end;
}

void GlyphBuffer::inlineBox(const GlyphBuffer* b, int32_t i, int32_t out[4]) {
  const int32_t* box = slotKind(b, i) == kSlotInlineGraphic ? b->slots[i].inlineBox : nullptr;
  for (int k = 0; k < 4; ++k) out[k] = box ? box[k] : 0;
}

void GlyphBuffer::setInlineBox(GlyphBuffer* b, int32_t i, const int32_t box[4]) {
  GlyphSlot& s = b->slots[i];
  if (slotKind(b, i) != kSlotInlineGraphic) return;
  if (!s.inlineBox) {
    s.inlineBox = static_cast<int32_t*>(b->allocator_->alloc(b->allocator_, 4 * sizeof(int32_t)));
    if (!s.inlineBox) {
      setStatus(b, failure(6, kKindOutOfMemory));
      return;
    }
  }
  std::memcpy(s.inlineBox, box, 4 * sizeof(int32_t));
}

void GlyphBuffer::groupBounds(const GlyphBuffer* b, int32_t i, int32_t out[8]) {
  if (slotKind(b, i) != kSlotGroup || !b->slots[i].groupBounds) return;
  std::memcpy(out, b->slots[i].groupBounds, 8 * sizeof(int32_t));
}

void GlyphBuffer::setGroupBounds(GlyphBuffer* b, int32_t i, const int32_t bounds[8]) {
  GlyphSlot& s = b->slots[i];
  if (slotKind(b, i) != kSlotGroup) return;
  if (!s.groupBounds) {
    s.groupBounds = static_cast<int32_t*>(b->allocator_->alloc(b->allocator_, 8 * sizeof(int32_t)));
    if (!s.groupBounds) {
      setStatus(b, failure(7, kKindOutOfMemory));
      return;
    }
  }
  std::memcpy(s.groupBounds, bounds, 8 * sizeof(int32_t));
}

uint64_t GlyphBuffer::baselineInfo(const GlyphBuffer* b, int32_t i) {
  const GlyphSlotExtra* e = b->slots[i].extra;
  return static_cast<uint32_t>(e->baselineShift) | uint64_t{e->alignmentBaseline} << 32 |
         uint64_t{e->dominantBaseline} << 40;
}

void GlyphBuffer::setBaselineInfo(GlyphBuffer* b, int32_t i, int32_t shift, uint8_t alignment,
                                  uint8_t dominant) {
  const GlyphSlotExtra* e = b->slots[i].extra;
  if (e->baselineShift == shift && e->alignmentBaseline == alignment && e->dominantBaseline == dominant)
    return;
  if (GlyphSlotExtra* w = makeSlotExtraPrivate(b, i)) {
    w->baselineShift = shift;
    w->alignmentBaseline = alignment;
    w->dominantBaseline = dominant;
  }
}

void GlyphBuffer::setTrackingLeft(GlyphBuffer* b, int32_t i, int32_t v) {
  storeExtra(b, i, &GlyphSlotExtra::trackingLeft, v);
  if (v != 0 && b->slots[i].extra->trackingLeft == v) b->hasTracking_ = 1;
}

void GlyphBuffer::setTrackingRight(GlyphBuffer* b, int32_t i, int32_t v) {
  storeExtra(b, i, &GlyphSlotExtra::trackingRight, v);
  if (v != 0 && b->slots[i].extra->trackingRight == v) b->hasTracking_ = 1;
}

void GlyphBuffer::setBaselineOffset(GlyphBuffer* b, int32_t i, int32_t v) {
  storeExtra(b, i, &GlyphSlotExtra::baselineOffset, v);
}

void GlyphBuffer::setLigatureComponent(GlyphBuffer* b, int32_t i, uint16_t v) {
  storeExtra(b, i, &GlyphSlotExtra::ligatureComponent, v);
}

void GlyphBuffer::setLigatureComponentCount(GlyphBuffer* b, int32_t i, uint16_t v) {
  storeExtra(b, i, &GlyphSlotExtra::ligatureComponentCount, v);
}

void GlyphBuffer::setPositioning(GlyphBuffer* b, int32_t i, int32_t xPlacement, int32_t yPlacement,
                                 int32_t advance, int32_t yAdvance) {
  storeExtra(b, i, &GlyphSlotExtra::xPlacement, xPlacement);
  storeExtra(b, i, &GlyphSlotExtra::yPlacement, yPlacement);
  b->slots[i].advance = advance;
  storeExtra(b, i, &GlyphSlotExtra::yAdvance, yAdvance);
}

void GlyphBuffer::adjustPositioning(GlyphBuffer* b, int32_t i, int32_t dx, int32_t dy, int32_t dAdvance,
                                    int32_t dyAdvance) {
  const GlyphSlotExtra* e = b->slots[i].extra;
  auto add = [](int32_t a, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(d));
  };
  if (dx) storeExtra(b, i, &GlyphSlotExtra::xPlacement, add(e->xPlacement, dx));
  e = b->slots[i].extra;
  if (dy) storeExtra(b, i, &GlyphSlotExtra::yPlacement, add(e->yPlacement, dy));
  e = b->slots[i].extra;
  b->slots[i].advance = add(b->slots[i].advance, dAdvance);
  if (dyAdvance) storeExtra(b, i, &GlyphSlotExtra::yAdvance, add(e->yAdvance, dyAdvance));
  if (dy) setCursiveRoot(b, i, 0);
}

int32_t GlyphBuffer::clusterStart(const GlyphBuffer* b, int32_t i) {
  for (int32_t k = i; k > 0; --k) {
    if (SourceMark::isAtomStart(b->marks[k].position)) return k;
  }
  return 0;
}

int32_t GlyphBuffer::nextClusterStart(const GlyphBuffer* b, int32_t i, int32_t end) {
  for (int32_t k = i + 1; k < end; ++k) {
    if (SourceMark::isAtomStart(b->marks[k].position)) return k;
  }
  return end;
}

// --- structure

void GlyphBuffer::appendText(GlyphBuffer* b, const uint16_t* text, uint32_t start, uint32_t end,
                             Utf16Decoder decode, uint32_t sourcePosition) {
  if (start >= end || b->status_ != 0 || !b->marks) return;
  // Source indices are 28 bits: text reaching past them would map carets onto the wrong positions.
  if (uint64_t{sourcePosition} + (end - start) > SourceMark::kIndexMask) {
    setStatus(b, failure(8, kKindInvalidText));
    return;
  }
  int64_t characters = 0;
  for (uint32_t index = start; index < end; ++characters) {
    if (decode(text, &index, end) < 0) {
      setStatus(b, failure(9, kKindInvalidText));
      return;
    }
  }
  if (!reserve(b, int64_t{b->count_} + characters)) return;
  uint32_t index = start;
  while (index < end) {
    const uint32_t before = index;
    const int32_t character = decode(text, &index, end);
    b->marks[b->count_].position = SourceMark::kCharStart | (sourcePosition & SourceMark::kIndexMask);
    b->slots[b->count_] = newSlot(character);
    b->marks[b->count_ + 1] = {0, SourceMark::kDefaultSettings};
    sourcePosition += index - before;
    ++b->count_;
  }
  b->marks[b->count_] = {SourceMark::kCharStart | (sourcePosition & SourceMark::kIndexMask),
                         SourceMark::kDefaultSettings};
}

void GlyphBuffer::replaceWithGlyphs(GlyphBuffer* b, int32_t i, const int32_t* glyphs, int32_t n) {
  if (i < 0 || i >= b->count_ || n < 1) return;
  if (n == 1) {
    b->slots[i].glyph = glyphs[0];
    return;
  }
  // Only a glyph slot splits: a copied group or graphic would own its buffer or box twice.
  if (!isGlyphSlot(b, i)) return;
  if (!reserve(b, int64_t{b->count_} + n - 1)) return;
  const GlyphSlotExtra* own = b->slots[i].extra;
  const int32_t grow = n - 1;
  std::memmove(b->slots + i + 1 + grow, b->slots + i + 1, sizeof(GlyphSlot) * (b->count_ - i - 1));
  std::memmove(b->marks + i + 1 + grow, b->marks + i + 1, sizeof(SourceMark) * (b->count_ - i));
  for (int32_t k = i + 1; k <= i + grow; ++k) {
    GlyphSlot& s = b->slots[k];
    s = b->slots[i];
    s.glyph = glyphs[k - i];
    s.extra = &defaultSlotExtra;
    b->marks[k] = {0, kSplitMarkSettings};
    // Each new slot gets its own copy of a private extension; the set-aside run and the component list stay
    // with slot i alone. A refusal moves everything back.
    if (isPrivate(own) && !(s.extra = copyExtraWithoutOwned(b, own, 10))) {
      for (int32_t j = i + 1; j < k; ++j) releaseBlock(b->allocator_, writable(b->slots[j].extra));
      std::memmove(b->slots + i + 1, b->slots + i + 1 + grow, sizeof(GlyphSlot) * (b->count_ - i - 1));
      std::memmove(b->marks + i + 1, b->marks + i + 1 + grow, sizeof(SourceMark) * (b->count_ - i));
      return;
    }
  }
  b->slots[i].glyph = glyphs[0];
  b->count_ += grow;
  refreshLastSavedSlot(b);
}

void GlyphBuffer::ligateRange(GlyphBuffer* b, int32_t first, int32_t end, int32_t glyph) {
  if (first < 0 || first >= end || end > b->count_) return;
  b->slots[first].glyph = glyph;
  if (end == first + 1) return;
  uint32_t zero = 1;
  for (int32_t k = first; k < end; ++k) zero &= zeroAdvance(b, k);
  setZeroAdvance(b, first, zero);
  if (!recordComponents(b, first, end)) return;
  for (int32_t k = first + 1; k < end; ++k) discardSlot(b, k, true);
  removeRange(b, first, end);
  refreshLastSavedSlot(b);
}

void GlyphBuffer::ligateSlots(GlyphBuffer* b, const int32_t* positions, int32_t n, int32_t glyph) {
  if (n < 1) return;
  for (int32_t k = 0; k < n; ++k) {
    if (positions[k] < 0 || positions[k] >= b->count_ || (k > 0 && positions[k] <= positions[k - 1])) return;
  }
  const int32_t first = positions[0];
  b->slots[first].glyph = glyph;
  if (n == 1) return;
  uint32_t zero = 1;
  for (int32_t k = 0; k < n; ++k) zero &= zeroAdvance(b, positions[k]);
  setZeroAdvance(b, first, zero);
  if (!recordComponents(b, first, positions[n - 1] + 1)) return;
  for (int32_t k = 1; k < n; ++k) discardSlot(b, positions[k], true);
  // Close up: every slot after positions[1] that is not listed moves down, with its mark.
  int32_t to = positions[1];
  int32_t listed = 1;
  for (int32_t from = positions[1]; from < b->count_; ++from) {
    if (listed < n && from == positions[listed]) {
      ++listed;
      continue;
    }
    b->slots[to] = b->slots[from];
    b->marks[to] = b->marks[from];
    ++to;
  }
  b->marks[to] = b->marks[b->count_];
  b->count_ = to;
  refreshLastSavedSlot(b);
}

bool GlyphBuffer::recordComponents(GlyphBuffer* b, int32_t first, int32_t end) {
  if (first < 0 || first >= end || end > b->count_) return true;
  int64_t n = 0;
  for (int32_t k = first; k < end; ++k) {
    const uint32_t word = b->marks[k].position;
    if (k > first && (SourceMark::isAtomStart(word) || SourceMark::isWordStart(word))) ++n;
    n += componentCount(b, k);
  }
  if (n == 0 || b->status_ != 0) return true;
  if (n > (kMaxSlots - 2) / 2) {
    setStatus(b, failure(12, kKindOutOfMemory));
    return false;
  }
  auto* list = static_cast<int32_t*>(b->allocator_->alloc(b->allocator_, sizeof(int32_t) * (2 * n + 2)));
  if (!list) {
    setStatus(b, failure(13, kKindOutOfMemory));
    return false;
  }
  list[0] = static_cast<int32_t>(n);
  int32_t at = 1;
  int32_t v = 0;
  for (int32_t k = first; k < end; ++k) {
    const uint32_t word = b->marks[k].position;
    if (k > first && (SourceMark::isAtomStart(word) || SourceMark::isWordStart(word))) {
      list[at++] = v;
      list[at++] = static_cast<int32_t>(word);
      v = 0;
    }
    const int32_t* old = components(b, k);
    if (old && old[0] >= 1) {
      v |= old[1];
      for (int32_t j = 0; j < old[0]; ++j) {
        list[at++] = v;
        list[at++] = old[2 + 2 * j];
        v = old[3 + 2 * j];
      }
    } else if (!ignorable(b, k)) {
      v |= 1;
    }
  }
  list[at] = v;
  GlyphSlotExtra* e = makeSlotExtraPrivate(b, first);
  if (!e) {
    releaseBlock(b->allocator_, list);
    return false;
  }
  releaseBlock(b->allocator_, e->components);
  e->components = list;
  return true;
}

void GlyphBuffer::removeRange(GlyphBuffer* b, int32_t first, int32_t end) {
  if (first < 0 || first >= end || end > b->count_) return;
  const int32_t gone = end - first - 1;
  std::memmove(b->slots + first + 1, b->slots + end, sizeof(GlyphSlot) * (b->count_ - end));
  std::memmove(b->marks + first + 1, b->marks + end, sizeof(SourceMark) * (b->count_ - end + 1));
  b->count_ -= gone;
}

void GlyphBuffer::removeSlot(GlyphBuffer* b, int32_t i) {
  if (i < 0 || i >= b->count_) return;
  discardSlot(b, i, true);
  std::memmove(b->slots + i, b->slots + i + 1, sizeof(GlyphSlot) * (b->count_ - i - 1));
  // Mark 0 always keeps the start of the buffer's text: removing slot 0 drops the mark after it instead.
  const int32_t mark = i == 0 ? 1 : i;
  std::memmove(b->marks + mark, b->marks + mark + 1, sizeof(SourceMark) * (b->count_ - mark));
  --b->count_;
  refreshLastSavedSlot(b);
}

void GlyphBuffer::moveSlots(GlyphBuffer* b, int32_t start, int32_t end, int32_t destination) {
  const int32_t length = end - start >= 2 ? 2 : 1;
  if (start < 0 || start + length > b->count_ || end > b->count_ || destination < 0 ||
      destination > b->count_) {
    return;
  }
  if (start <= destination && destination <= end) return;
  GlyphSlot block[2];
  block[0] = b->slots[start];
  if (length == 2) block[1] = b->slots[start + 1];
  const SourceMark second = b->marks[start + 1];
  if (destination < start) {
    std::memmove(b->slots + destination + length, b->slots + destination,
                 sizeof(GlyphSlot) * (start - destination));
    for (int32_t k = 0; k < length; ++k) b->slots[destination + k] = block[k];
    for (int32_t k = end - 1; k >= destination + length + 1; --k) b->marks[k] = b->marks[k - length];
    if (length == 2) b->marks[destination + 1] = second;
  } else {
    const int32_t d = destination - length;
    std::memmove(b->slots + start, b->slots + start + length,
                 sizeof(GlyphSlot) * (destination - start - length));
    for (int32_t k = 0; k < length; ++k) b->slots[d + k] = block[k];
    for (int32_t k = start + 1; k <= d - 1; ++k) b->marks[k] = b->marks[k + length];
    if (length == 2) b->marks[d + 1] = second;
  }
  refreshLastSavedSlot(b);
}

void GlyphBuffer::nestRange(GlyphBuffer* b, int32_t first, int32_t end) {
  if (first < 0 || first >= end || end > b->count_) return;
  GlyphBuffer* nested = create(b->allocator_, &b->status_, b->clientTag_);
  if (!nested) return;
  const int32_t n = end - first;
  // A refusal inside the nested buffer's creation is this buffer's failure too.
  if (!reserve(nested, n) || nested->status_ != 0) {
    setStatus(b, nested->status_);
    destroy(nested);
    return;
  }
  // The group slot's own copy of the first extension is made before anything moves.
  GlyphSlotExtra* groupExtra = nullptr;
  if (isPrivate(b->slots[first].extra)) {
    groupExtra = copyExtraWithoutOwned(b, b->slots[first].extra, 14);
    if (!groupExtra) {
      destroy(nested);
      return;
    }
  }
  std::memcpy(nested->slots, b->slots + first, sizeof(GlyphSlot) * n);
  std::memcpy(nested->marks, b->marks + first, sizeof(SourceMark) * n);
  nested->marks[n] = b->marks[end];
  nested->count_ = n;
  nested->hasTracking_ = b->hasTracking_;
  nested->lastSavedSlot = highestSavedBelow(nested, n);
  GlyphSlot group = b->slots[first];
  for (int32_t k = first; k < end; ++k) b->slots[k].extra = &defaultSlotExtra;
  removeRange(b, first, end);
  group.flags = (group.flags & ~7u) | kSlotGroup;
  group.nested = nested;
  group.groupBounds = nullptr;
  group.extra = groupExtra ? groupExtra : &defaultSlotExtra;
  b->slots[first] = group;
  refreshLastSavedSlot(b);
}

namespace {

// The splice without its kept copy: false (nothing changed) when the room for the new slots is refused.
bool splice(GlyphBuffer* b, int32_t i, int32_t end, GlyphBuffer* source, int32_t sourceFirst,
            int32_t sourceEnd, bool keep, GlyphBuffer** kept) {
  const int32_t copied = sourceEnd - sourceFirst;
  const int32_t d = copied - (end - i);
  if (!GlyphBuffer::reserve(b, int64_t{b->count_} + d)) return false;
  if (keep) {
    GlyphBuffer* saved = GlyphBuffer::create(b->allocator_, &b->status_, b->clientTag_);
    if (!saved) return false;
    if (!GlyphBuffer::reserve(saved, end - i) || saved->status_ != 0) {
      GlyphBuffer::setStatus(b, saved->status_);
      GlyphBuffer::destroy(saved);
      return false;
    }
    std::memcpy(saved->slots, b->slots + i, sizeof(GlyphSlot) * (end - i));
    std::memcpy(saved->marks, b->marks + i, sizeof(SourceMark) * (end - i + 1));
    saved->count_ = end - i;
    saved->lastSavedSlot = highestSavedBelow(saved, saved->count_);
    *kept = saved;
  } else {
    // A set-aside run still held here belongs to slots that no longer exist once these go.
    for (int32_t k = i; k < end; ++k) discardSlot(b, k, true);
  }
  std::memmove(b->slots + end + d, b->slots + end, sizeof(GlyphSlot) * (b->count_ - end));
  std::memmove(b->marks + end + d, b->marks + end, sizeof(SourceMark) * (b->count_ - end + 1));
  b->count_ += d;
  for (int32_t k = 0; k < copied; ++k) {
    GlyphSlot& from = source->slots[sourceFirst + k];
    b->slots[i + k] = from;
    from.extra = nullptr;
    const uint32_t kind = from.flags & 7;
    if (kind == kSlotGroup) {
      from.nested = nullptr;
      from.groupBounds = nullptr;
    } else if (kind == kSlotInlineGraphic) {
      from.inlineBox = nullptr;
    }
    if (k + 1 < copied) b->marks[i + 1 + k] = source->marks[sourceFirst + 1 + k];
  }
  return true;
}

bool validSplice(const GlyphBuffer* b, int32_t i, int32_t end, const GlyphBuffer* source, int32_t sourceFirst,
                 int32_t sourceEnd) {
  return source && source != b && i >= 0 && i <= end && end <= b->count_ && sourceFirst >= 0 &&
         sourceFirst <= sourceEnd && sourceEnd <= source->count_;
}

}  // namespace

GlyphBuffer* GlyphBuffer::spliceRun(GlyphBuffer* b, int32_t i, int32_t end, GlyphBuffer* source,
                                    int32_t sourceFirst, int32_t sourceEnd, bool keep) {
  if (!validSplice(b, i, end, source, sourceFirst, sourceEnd)) return nullptr;
  GlyphBuffer* kept = nullptr;
  splice(b, i, end, source, sourceFirst, sourceEnd, keep, &kept);
  refreshLastSavedSlot(b);
  return kept;
}

int32_t GlyphBuffer::substituteRun(GlyphBuffer* b, int32_t i, int32_t end, GlyphBuffer* source,
                                   int32_t sourceFirst, int32_t sourceEnd) {
  if (!validSplice(b, i, end, source, sourceFirst, sourceEnd) || i == end || sourceFirst == sourceEnd)
    return 0;
  // The extension that will hold the kept run is allocated first, so a refusal cannot strand the run.
  auto* spare = static_cast<GlyphSlotExtra*>(b->allocator_->alloc(b->allocator_, sizeof(GlyphSlotExtra)));
  if (!spare) {
    setStatus(b, failure(15, kKindOutOfMemory));
    return 0;
  }
  GlyphBuffer* saved = nullptr;
  if (!splice(b, i, end, source, sourceFirst, sourceEnd, true, &saved)) {
    releaseBlock(b->allocator_, spare);
    return 0;
  }
  GlyphSlotExtra* e;
  if (isPrivate(b->slots[i].extra)) {
    e = writable(b->slots[i].extra);
    releaseBlock(b->allocator_, spare);
    destroy(e->savedRun);  // a run the source slot carried would be unreachable once replaced
  } else {
    *spare = defaultSlotExtra;
    e = spare;
    b->slots[i].extra = e;
  }
  const int32_t delta = (sourceEnd - sourceFirst) - (end - i);
  e->savedRun = saved;
  e->savedCount = sourceEnd - sourceFirst;
  b->lastSavedSlot = b->lastSavedSlot < end ? i : b->lastSavedSlot + delta;
  return delta;
}

int32_t GlyphBuffer::restoreRun(GlyphBuffer* b, int32_t i, bool repeat) {
  int32_t growth = 0;
  while (i >= 0 && i < b->count_ && hasSavedRun(b, i)) {
    GlyphSlotExtra* e = writable(b->slots[i].extra);
    GlyphBuffer* r = e->savedRun;
    const int32_t n = e->savedCount;
    if (n < 0 || i + n > b->count_) break;
    e->savedRun = nullptr;  // detached: the discard of the replacing slots must not take it
    GlyphBuffer* unused = nullptr;
    if (!splice(b, i, i + n, r, 0, r->count_, false, &unused)) {
      // Refused: the replacing slots stay and keep their way back.
      writable(b->slots[i].extra)->savedRun = r;
      break;
    }
    b->lastSavedSlot = r->lastSavedSlot >= 0 ? i + r->lastSavedSlot : highestSavedBelow(b, i);
    growth += r->count_ - n;
    destroy(r);
    if (!repeat) break;
  }
  return growth;
}

int32_t GlyphBuffer::restoreRunsFrom(GlyphBuffer* b, int32_t first) {
  int32_t growth = 0;
  int32_t i = b->lastSavedSlot < b->count_ - 1 ? b->lastSavedSlot : b->count_ - 1;
  for (; i >= first && i >= 0; --i) growth += restoreRun(b, i, true);
  return growth;
}

// --- boundaries

namespace {

int32_t collectInterior(const GlyphBuffer* b, uint32_t* out, int32_t next, int32_t firstMark,
                        int32_t lastMark);

// The slot's interior boundaries: a group's nested marks and lists, a ligature's atom starts.
int32_t collectSlot(const GlyphBuffer* b, int32_t i, uint32_t* out, int32_t next) {
  if (GlyphBuffer::slotKind(b, i) == kSlotGroup) {
    const GlyphBuffer* nested = b->slots[i].nested;
    if (nested && nested->marks) next = collectInterior(nested, out, next, 1, nested->count_ - 1);
  } else if (const int32_t* list = GlyphBuffer::components(b, i)) {
    for (int32_t j = 0; j < list[0]; ++j) {
      const auto word = static_cast<uint32_t>(list[2 + 2 * j]);
      if (!SourceMark::isAtomStart(word)) continue;
      if (out) out[next] = word;
      ++next;
    }
  }
  return next;
}

// Marks firstMark to lastMark with atom starts, each followed by its slot's interior boundaries.
int32_t collectInterior(const GlyphBuffer* b, uint32_t* out, int32_t next, int32_t firstMark,
                        int32_t lastMark) {
  for (int32_t i = 0; i <= b->count_; ++i) {
    if (i >= firstMark && i <= lastMark && SourceMark::isAtomStart(b->marks[i].position)) {
      if (out) out[next] = b->marks[i].position;
      ++next;
    }
    if (i < b->count_) next = collectSlot(b, i, out, next);
  }
  return next;
}

}  // namespace

int32_t GlyphBuffer::collectBoundaries(const GlyphBuffer* b, int32_t count, uint32_t* out, int32_t next) {
  if (!b->marks) return next;
  if (count > b->count_) count = b->count_;
  for (int32_t i = 0; i <= count; ++i) {
    if (SourceMark::isAtomStart(b->marks[i].position)) {
      if (out) out[next] = b->marks[i].position;
      ++next;
    }
    if (i < count) next = collectSlot(b, i, out, next);
  }
  return next;
}

void GlyphBuffer::buildBoundaryIndex(GlyphBuffer* b) {
  if (b->boundaryCount != 0) return;
  const int32_t n = collectBoundaries(b, b->count_, nullptr, 0);
  if (n == 0) return;
  auto* words = static_cast<uint32_t*>(b->allocator_->alloc(b->allocator_, sizeof(uint32_t) * n));
  if (!words) {
    setStatus(b, failure(16, kKindOutOfMemory));
    return;
  }
  collectBoundaries(b, b->count_, words, 0);
  b->boundaries = words;
  b->boundaryCount = n;
}

int32_t GlyphBuffer::findNextBoundary(GlyphBuffer* b, uint32_t position, bool word) {
  buildBoundaryIndex(b);
  const int32_t n = b->boundaryCount;
  if (n < 2) return -1;
  auto at = [b](int32_t k) { return SourceMark::sourceIndex(b->boundaries[k]); };
  int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const bool after = position >= at(mid);
    if (after && position < at(mid + 1)) {
      for (int32_t k = mid + 1; k < n; ++k) {
        const uint32_t w = b->boundaries[k];
        if (word ? SourceMark::isWordStart(w) : SourceMark::isAtomStart(w))
          return static_cast<int32_t>(at(k));
      }
      return -1;
    }
    if (after) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

int32_t GlyphBuffer::findPreviousBoundary(GlyphBuffer* b, uint32_t position, bool word) {
  buildBoundaryIndex(b);
  const int32_t n = b->boundaryCount;
  if (n < 2) return -1;
  auto at = [b](int32_t k) { return SourceMark::sourceIndex(b->boundaries[k]); };
  int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const bool after = position > at(mid);
    if (after && position <= at(mid + 1)) {
      for (int32_t k = mid; k >= 0; --k) {
        const uint32_t w = b->boundaries[k];
        if (word ? SourceMark::isWordStart(w) : SourceMark::isAtomStart(w))
          return static_cast<int32_t>(at(k));
      }
      return -1;
    }
    if (after) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

// --- settings

namespace {

struct SettingPlace {
  int word;
  int firstBit;
};
constexpr SettingPlace kSettingPlaces[17] = {
    {0, 0},  {0, 0},  {0, 5}, {0, 7},  {0, 10}, {0, 13}, {0, 15}, {0, 19}, {0, 21},
    {0, 23}, {0, 25}, {1, 0}, {1, 11}, {1, 13}, {1, 19}, {1, 21}, {1, 23},
};

void addSetting(TypographicSettingSet* set, int setting, uint32_t value) {
  const SettingPlace p = kSettingPlaces[setting];
  const uint32_t bit = static_cast<uint32_t>(p.firstBit) + value;
  if (bit < 32) set->words[p.word] |= 1u << bit;
}

}  // namespace

bool hasSetting(const TypographicSettingSet* set, int setting, int value) {
  if (setting < 0 || setting > 16 || value < 0) return false;
  const SettingPlace p = kSettingPlaces[setting];
  const int bit = p.firstBit + value;
  return bit < 32 && (set->words[p.word] >> bit & 1) != 0;
}

void GlyphBuffer::collectAttributes(const GlyphBuffer* b, int32_t first, int32_t end,
                                    TypographicSettingSet* set) {
  set->words[0] = set->words[1] = 0;
  if (first < 0) first = 0;
  if (end > b->count_) end = b->count_;
  for (int32_t k = first; k < end; ++k) {
    addSetting(set, 0, typographicCase(b, k));
    addSetting(set, 2, titlingForms(b, k));
    addSetting(set, 3, digitCase(b, k));
    addSetting(set, 4, digitWidth(b, k));
    addSetting(set, 5, slashedZero(b, k));
    addSetting(set, 11, eastAsianVariant(b, k));
    addSetting(set, 12, kanaForms(b, k));
    addSetting(set, 13, widthVariant(b, k));
    addSetting(set, 14, proportionalKana(b, k));
    addSetting(set, 15, proportionalAlternates(b, k));
    addSetting(set, 16, italicForms(b, k));
    if (k > first) {
      addSetting(set, 6, kerning(b, k));
      const uint32_t mask = ligatureMask(b, k);
      for (int bit = 0; bit < 4; ++bit) addSetting(set, 7 + bit, mask >> bit & 1);
    }
  }
}

}  // namespace fontengine
