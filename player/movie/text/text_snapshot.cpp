// The snapshot keeps no pointer to the sprite or its text nodes, only the way to find them again, because a
// script may hold the snapshot long after the sprite left the display list. Every operation resolves the
// path first and does nothing when that fails.
#include "player/movie/text/text_snapshot.h"

#include <cmath>
#include <cstring>
#include <new>

#include "player/movie/node/sobject.h"
#include "player/movie/timeline/character_def.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace coreplayer {

namespace {

constexpr uint32_t kRecordAllocFlags =
    QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
constexpr int64_t kMaxItems = 178956970;  // the largest array of items the allocator accepts

bool isSprite(const SObject* node) {
  int32_t k = node ? node->kind() : -1;
  return k == kSpriteChar || k == kLoadedMovieChar || k == kRootDisplayChar;
}

// Pixels to twips, truncated toward zero and saturated (a script may pass any number).
int32_t toTwips(double pixels) {
  double t = std::trunc(pixels * 20.0);
  if (!(t == t)) return 0;
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(t);
}

char16_t foldCase(char16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

TextSnapshotData* TextSnapshotData::create(TextSnapshotHost& host, SObject* sprite, bool byName,
                                           SObject* root) {
  QZgc::GC* gc = host.strings().collector();
  auto* s = new (gc->alloc(sizeof(TextSnapshotData), kRecordAllocFlags)) TextSnapshotData();
  s->root_ = root;
  s->text_ = VexilString16::initEmpty(host.strings());
  s->byName_ = byName ? 1 : 0;
  if (!s->build(host, sprite)) {
    s->destroy(host);
    return nullptr;
  }
  return s;
}

TextSnapshotData::~TextSnapshotData() noexcept(false) {
  releaseOwned();
}

bool TextSnapshotData::gcTrace(QZgc::GC* gc, size_t cursor) {
  text_.trace(gc);
  root_.trace(gc);
  return false;
}

bool TextSnapshotData::build(TextSnapshotHost& host, SObject* sprite) {
  if (!isSprite(sprite) || !sprite->timeline()) return false;
  const uint32_t version = sprite->getSwfVersion();
  if (version == 0) return false;
  version_ = static_cast<int32_t>(version);

  int32_t levels = 0;
  for (SObject* n = sprite; n && n != root_.get(); n = n->parent()) {
    if (++levels > kMaxPathLength) return false;
  }
  if (levels == 0) return false;
  pathLength_ = levels;
  int32_t i = levels;
  for (SObject* n = sprite; i >= 1; n = n->parent(), i--) {
    if (byName_) {
      pathNames_[i] = host.copyInstanceName(n);
    } else {
      pathDepths_[i] = n->depth;
    }
  }

  int64_t count = 0;
  for (SObject* c = sprite->firstChild(); c; c = c->nextSibling()) {
    if (c->kind() == kTextChar ||
        (version >= 10 && c->kind() == kEditTextChar && host.editTextInSnapshot(c))) {
      count++;
    }
  }
  if (count == 0) return true;
  if (count > kMaxItems) QZgc::abortTooLargeAllocation();
  items_ = static_cast<Item*>(QZgc::systemAlloc(sizeof(Item) * static_cast<size_t>(count), 1));

  for (SObject* c = sprite->firstChild(); c; c = c->nextSibling()) {
    const bool isStatic = c->kind() == kTextChar;
    if (!isStatic && !(version >= 10 && c->kind() == kEditTextChar && host.editTextInSnapshot(c))) continue;
    VexilString content;
    if (isStatic ? !host.getText(c, 0, -1, &content) : !host.editTextContent(c, &content)) return false;
    VexilString16 chars = VexilString16::fromUtf8(host.strings(), content.c_str(), version_);
    text_ = VexilString16::append(host.strings(), text_, chars);
    Item& item = items_[itemCount_++];
    item.chars = static_cast<int32_t>(chars.length());
    item.depth = c->depth;
    item.tabIndex = c->tabIndex();
    item.name = byName_ ? host.copyInstanceName(c) : nullptr;
    charCount_ += item.chars;
  }

  // Tab order, keeping the child order of equal indexes; the text itself stays in child order.
  for (int32_t a = 1; a < itemCount_; a++) {
    for (int32_t b = a; b > 0 && items_[b - 1].tabIndex > items_[b].tabIndex; b--) {
      Item t = items_[b - 1];
      items_[b - 1] = items_[b];
      items_[b] = t;
    }
  }
  for (int32_t k = 0; k < itemCount_; k++) {
    if (SObject* node = itemNode(host, sprite, k)) node->clearTextSelection();
  }
  return true;
}

void TextSnapshotData::releaseOwned() {
  for (char*& name : pathNames_) {
    if (name) QZgc::systemFree(name);
    name = nullptr;
  }
  if (items_) {
    for (int32_t i = 0; i < itemCount_; i++) {
      if (items_[i].name) QZgc::systemFree(items_[i].name);
    }
    QZgc::systemFree(items_);
  }
  items_ = nullptr;
  itemCount_ = 0;
  charCount_ = 0;
}

void TextSnapshotData::destroy(TextSnapshotHost& host) {
  if (!host.isShuttingDown()) {
    if (SObject* sprite = resolveSprite(host)) {
      for (int32_t i = 0; i < itemCount_; i++) {
        if (SObject* node = itemNode(host, sprite, i)) node->clearTextSelection();
      }
    }
  }
  releaseOwned();
  pathLength_ = 0;
  text_ = VexilString16();
  root_ = nullptr;
}

SObject* TextSnapshotData::resolveSprite(TextSnapshotHost& host) const {
  if (pathLength_ <= 0) return nullptr;
  SObject* at = root_;
  for (int32_t i = 1; at && i <= pathLength_; i++) {
    SObject* c = at->firstChild();
    if (byName_) {
      while (c && !(pathNames_[i] && host.hasInstanceName(c, pathNames_[i]))) c = c->nextSibling();
    } else {
      while (c && c->depth != pathDepths_[i]) c = c->nextSibling();
    }
    at = c;
  }
  return isSprite(at) ? at : nullptr;
}

SObject* TextSnapshotData::itemNode(TextSnapshotHost& host, SObject* sprite, int32_t index) const {
  if (!sprite || index < 0 || index >= itemCount_) return nullptr;
  const Item& item = items_[index];
  for (SObject* c = sprite->firstChild(); c; c = c->nextSibling()) {
    if (byName_) {
      if (item.name && host.hasInstanceName(c, item.name)) return c;
    } else if (c->depth == item.depth && c->kind() == kTextChar) {
      return c;
    }
  }
  return nullptr;
}

bool TextSnapshotData::clampRange(int32_t* start, int32_t* end) const {
  if (charCount_ <= 0) return false;
  const int32_t last = charCount_ - 1;
  *start = *start < 0 ? 0 : (*start > last ? last : *start);
  if (*end < *start) *end = *start;
  if (*end > last) *end = last;
  return true;
}

template <typename Visit>
bool TextSnapshotData::forEachInRange(TextSnapshotHost& host, int32_t start, int32_t end, Visit visit) {
  SObject* sprite = resolveSprite(host);
  if (!sprite || !clampRange(&start, &end)) return false;
  int32_t offset = 0;
  for (int32_t i = 0; i < itemCount_; i++) {
    const int32_t chars = items_[i].chars;
    const int32_t itemEnd = offset + chars - 1;
    if (chars > 0 && itemEnd >= start) {
      int32_t first = start > offset ? start - offset : 0;
      int32_t lastInItem = end < itemEnd ? end - offset : chars - 1;
      visit(itemNode(host, sprite, i), first, lastInItem, offset);
      if (end <= itemEnd) break;
    }
    offset += chars;
  }
  return true;
}

int32_t TextSnapshotData::getCount(TextSnapshotHost& host) const {
  return resolveSprite(host) ? charCount_ : 0;
}

void TextSnapshotData::setSelected(TextSnapshotHost& host, int32_t start, int32_t end, bool select) {
  forEachInRange(host, start, end, [&](SObject* node, int32_t first, int32_t last, int32_t) {
    if (node) host.setTextSelected(node, first, last, select);
  });
}

bool TextSnapshotData::getSelected(TextSnapshotHost& host, int32_t start, int32_t end) {
  bool any = false;
  forEachInRange(host, start, end, [&](SObject* node, int32_t first, int32_t last, int32_t) {
    for (int32_t i = first; node && !any && i <= last; i++) any = host.isTextSelected(node, i);
  });
  return any;
}

VexilString16 TextSnapshotData::getText(TextSnapshotHost& host, int32_t start, int32_t end,
                                        bool lineEndings) {
  String16Owner& strings = host.strings();
  VexilString16 out = VexilString16::initEmpty(strings);
  if (!lineEndings) {
    if (!resolveSprite(host) || !clampRange(&start, &end)) return out;
    return VexilString16::substring(strings, text_, start, end + 1);
  }
  const VexilString16 lineFeed = VexilString16::fromUtf8(strings, "\n", version_);
  SObject* previous = nullptr;
  forEachInRange(host, start, end, [&](SObject* node, int32_t a, int32_t b, int32_t) {
    VexilString glyphs;
    if (!node || !host.getText(node, a, b, &glyphs)) return;
    if (previous && previous != node) out = VexilString16::append(strings, out, lineFeed);
    out = VexilString16::append(strings, out, VexilString16::fromUtf8(strings, glyphs.c_str(), version_));
    previous = node;
  });
  return out;
}

VexilString16 TextSnapshotData::getSelectedText(TextSnapshotHost& host, bool lineEndings) {
  String16Owner& strings = host.strings();
  VexilString16 out = VexilString16::initEmpty(strings);
  const VexilString16 lineFeed = VexilString16::fromUtf8(strings, "\n", version_);
  const char16_t* all = text_.chars();
  SObject* previous = nullptr;
  forEachInRange(host, 0, charCount_ - 1, [&](SObject* node, int32_t a, int32_t b, int32_t offset) {
    for (int32_t i = a; node && i <= b; i++) {
      if (!host.isTextSelected(node, i)) continue;
      if (!lineEndings) {
        if (static_cast<uint32_t>(offset + i) < text_.length()) {
          out = VexilString16::append(
              strings, out, VexilString16::fromUtf16WithLength(strings, all + offset + i, 1, version_));
        }
        continue;
      }
      VexilString glyph;
      if (!host.getText(node, i, i, &glyph)) continue;
      if (previous && previous != node) out = VexilString16::append(strings, out, lineFeed);
      out = VexilString16::append(strings, out, VexilString16::fromUtf8(strings, glyph.c_str(), version_));
      previous = node;
    }
  });
  return out;
}

int32_t TextSnapshotData::hitTestTextNearPos(TextSnapshotHost& host, double x, double y, double maxDistance) {
  SObject* sprite = resolveSprite(host);
  if (!sprite) return -1;
  const int32_t tx = toTwips(x), ty = toTwips(y);
  int32_t maxTwips = toTwips(maxDistance);
  if (maxTwips >= 32767 || maxTwips <= -32767) maxTwips = 32767;
  const bool wantNearest = maxTwips != 0;
  int32_t nearest = -1;
  double nearestDistance = 0;
  int32_t offset = 0;
  for (int32_t i = 0; i < itemCount_; i++) {
    if (SObject* node = itemNode(host, sprite, i)) {
      int32_t index = -1;
      double distance = 0;
      int r = host.hitTestText(node, tx, ty, wantNearest, offset, &index, &distance);
      if (r == 1) return index;
      if (r == 0 && (nearest < 0 || distance < nearestDistance)) {
        nearest = index;
        nearestDistance = distance;
      }
    }
    offset += items_[i].chars;
  }
  const double limit = static_cast<double>(maxTwips) * maxTwips;
  return wantNearest && nearest >= 0 && nearestDistance <= limit ? nearest : -1;
}

int32_t TextSnapshotData::findText(TextSnapshotHost& host, int32_t start, const VexilString16& text,
                                   bool caseSensitive) {
  const int32_t n = static_cast<int32_t>(text.length());
  if (n == 0 || charCount_ == 0 || start < 0 || start >= charCount_ || !resolveSprite(host)) return -1;
  const char16_t* hay = text_.chars();
  const char16_t* needle = text.chars();
  const int32_t length = static_cast<int32_t>(text_.length());
  for (int32_t at = start; at + n <= length; at++) {
    int32_t k = 0;
    while (k < n && (caseSensitive ? hay[at + k] == needle[k] : foldCase(hay[at + k]) == foldCase(needle[k])))
      k++;
    if (k == n) return at;
  }
  return -1;
}

void TextSnapshotData::setSelectColor(TextSnapshotHost& host, uint32_t color) {
  SObject* sprite = resolveSprite(host);
  for (int32_t i = 0; sprite && i < itemCount_; i++) {
    if (SObject* node = itemNode(host, sprite, i)) host.setTextSelectColor(node, color);
  }
}

bool TextSnapshotData::getTextRunInfo(TextSnapshotHost& host, int32_t start, int32_t end, TextRunArray* out) {
  bool ok = true;
  bool reached = forEachInRange(host, start, end, [&](SObject* node, int32_t a, int32_t b, int32_t offset) {
    if (ok && (!node || !host.getTextRunInfo(node, a, b, offset, out))) ok = false;
  });
  return reached && ok;
}

}  // namespace coreplayer
