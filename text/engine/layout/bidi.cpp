// The resolution flattens each paragraph's slots (a group slot, then its nested slots) into working arrays
// from the buffer's allocator, resolves explicit levels (X1–X10), then each isolating run sequence (W1–W7,
// N0–N2, I1–I2), applies L1 and writes the levels back in the same order. Characters removed by X9 stay in
// the arrays and take the level of what precedes them, so every slot has a level.
#include "text/engine/layout/bidi.h"

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/glyph_buffer.h"

namespace fontengine {

namespace {

enum BidiClass : int32_t {
  AL = 0,
  AN,
  B,
  BN,
  CS,
  EN,
  ES,
  ET,
  L,
  LRE,
  LRO,
  NSM,
  ON,
  PDF,
  R,
  RLE,
  RLO,
  S,
  WS,
  FSI,
  LRI,
  PDI,
  RLI,
};

constexpr EngineError kOutOfMemory = engineErrorCode(0x31, kGlyphBufferModule, kKindOutOfMemory);

bool isRemoved(int32_t c) {
  return c == BN || c == LRE || c == RLE || c == LRO || c == RLO || c == PDF;
}
bool isIsolateInitiator(int32_t c) {
  return c == LRI || c == RLI || c == FSI;
}
bool isNeutralOrIsolate(int32_t c) {
  return c == B || c == S || c == WS || c == ON || isIsolateInitiator(c) || c == PDI;
}
// The strong direction a resolved class counts as for N0 and N1: L, R (R, AL, EN, AN), or −1.
int32_t strongDirection(int32_t c) {
  if (c == L) return L;
  if (c == R || c == AL || c == EN || c == AN) return R;
  return -1;
}

int32_t codePointAt(const GlyphBuffer* b, int32_t i) {
  return GlyphBuffer::glyph(b, i);
}

bool asksForBidi(int32_t c) {
  return (c >= 0x590 && c <= 0x8FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

struct Arrays {
  int32_t* resolved;
  int32_t* initial;
  int32_t* levels;
  int32_t* links;
  int32_t* brackets;
  int32_t* matches;  // the matching PDI of each isolate initiator
  int32_t n;
};

void fillClasses(const GlyphBuffer* b, int32_t first, int32_t end, Arrays* a, int32_t* k) {
  for (int32_t i = first; i < end; ++i) {
    const int32_t at = (*k)++;
    a->brackets[at] = 0;
    if (GlyphBuffer::slotKind(b, i) == kSlotGroup) {
      // The group slot itself is not text: removed like a BN, its nested slots follow.
      a->initial[at] = BN;
      if (const GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i)) {
        fillClasses(nested, 0, GlyphBuffer::count(nested), a, k);
      }
    } else if (GlyphBuffer::isCharacter(b, i)) {
      const int32_t c = codePointAt(b, i);
      a->initial[at] = bidiClass(c);
      if (a->initial[at] == ON) a->brackets[at] = bracketPairValue(c);
    } else {
      a->initial[at] = WS;
    }
  }
}

// The matching PDI of every isolate initiator (n when it has none), in one pass with `stack` (n entries) as
// room: walking to each initiator's PDI on its own would cost the square of the paragraph.
void findMatchingPdis(const int32_t* classes, int32_t n, int32_t* matches, int32_t* stack) {
  int32_t depth = 0;
  for (int32_t i = 0; i < n; ++i) {
    matches[i] = n;
    const int32_t c = classes[i];
    if (isIsolateInitiator(c))
      stack[depth++] = i;
    else if (c == PDI && depth > 0)
      matches[stack[--depth]] = i;
    else if (c == B)
      depth = 0;
  }
}

// 1 for a first strong R or AL, 0 for L, −1 for none; isolates are stepped over.
int32_t firstStrongLevel(const int32_t* classes, const int32_t* matches, int32_t from, int32_t end) {
  for (int32_t i = from; i < end; ++i) {
    const int32_t c = classes[i];
    if (c == L) return 0;
    if (c == R || c == AL) return 1;
    if (isIsolateInitiator(c))
      i = matches[i];
    else if (c == B)
      break;
  }
  return -1;
}

struct StackEntry {
  uint8_t level;
  int8_t override;  // −1 none, else L or R
  uint8_t isolate;
};

void resolveExplicitLevels(Arrays* a, int32_t baseLevel) {
  StackEntry stack[kMaxBidiDepth + 2];
  int32_t depth = 0;
  stack[0] = {static_cast<uint8_t>(baseLevel), -1, 0};
  int32_t overflowIsolates = 0, overflowEmbeddings = 0, validIsolates = 0;
  for (int32_t i = 0; i < a->n; ++i) {
    const int32_t c = a->initial[i];
    StackEntry& top = stack[depth];
    a->resolved[i] = c;
    switch (c) {
      case RLE:
      case LRE:
      case RLO:
      case LRO: {
        const bool rtl = c == RLE || c == RLO;
        const int32_t level = rtl ? (top.level + 1) | 1 : (top.level + 2) & ~1;
        a->levels[i] = top.level;
        if (level <= static_cast<int32_t>(kMaxBidiDepth) && overflowIsolates == 0 &&
            overflowEmbeddings == 0) {
          stack[++depth] = {static_cast<uint8_t>(level),
                            static_cast<int8_t>(c == RLO   ? R
                                                : c == LRO ? L
                                                           : -1),
                            0};
        } else if (overflowIsolates == 0) {
          ++overflowEmbeddings;
        }
        break;
      }
      case RLI:
      case LRI:
      case FSI: {
        a->levels[i] = top.level;
        if (top.override >= 0) a->resolved[i] = top.override;
        bool rtl = c == RLI;
        if (c == FSI) rtl = firstStrongLevel(a->initial, a->matches, i + 1, a->matches[i]) == 1;
        const int32_t level = rtl ? (top.level + 1) | 1 : (top.level + 2) & ~1;
        if (level <= static_cast<int32_t>(kMaxBidiDepth) && overflowIsolates == 0 &&
            overflowEmbeddings == 0) {
          ++validIsolates;
          stack[++depth] = {static_cast<uint8_t>(level), -1, 1};
        } else {
          ++overflowIsolates;
        }
        break;
      }
      case PDI:
        if (overflowIsolates > 0) {
          --overflowIsolates;
        } else if (validIsolates > 0) {
          overflowEmbeddings = 0;
          while (!stack[depth].isolate) --depth;
          --depth;
          --validIsolates;
        }
        a->levels[i] = stack[depth].level;
        if (stack[depth].override >= 0) a->resolved[i] = stack[depth].override;
        break;
      case PDF:
        a->levels[i] = top.level;
        if (overflowIsolates > 0) {
        } else if (overflowEmbeddings > 0) {
          --overflowEmbeddings;
        } else if (!top.isolate && depth > 0) {
          --depth;
        }
        break;
      case B:
        // A separator inside one paragraph (the whole range taken as one) ends every embedding.
        depth = 0;
        overflowIsolates = overflowEmbeddings = validIsolates = 0;
        a->levels[i] = baseLevel;
        break;
      case BN:
        a->levels[i] = top.level;
        break;
      default:
        a->levels[i] = top.level;
        if (top.override >= 0) a->resolved[i] = top.override;
        break;
    }
  }
}

// Links every kept character to the next one of its isolating run sequence (−1 at a sequence's end): a level
// run goes on within itself, and one that ends with an isolate initiator goes on at the initiator's matching
// PDI. The first position of each sequence is flagged in the bracket array.
constexpr int32_t kSequenceStart = 1 << 30;
constexpr int32_t kContinuedPdi = 1 << 29;

void linkRunSequences(Arrays* a) {
  for (int32_t i = 0; i < a->n; ++i) a->links[i] = -1;
  int32_t previous = -1;
  for (int32_t i = 0; i < a->n; ++i) {
    if (isRemoved(a->initial[i])) continue;
    if (previous >= 0 && a->levels[previous] == a->levels[i]) {
      a->links[previous] = i;
    } else {
      if (previous >= 0 && isIsolateInitiator(a->initial[previous])) {
        const int32_t pdi = a->matches[previous];
        if (pdi < a->n) {
          a->links[previous] = pdi;
          a->brackets[pdi] |= kContinuedPdi;
        }
      }
      if (!(a->brackets[i] & kContinuedPdi)) a->brackets[i] |= kSequenceStart;
    }
    previous = i;
  }
}

struct Sequence {
  int32_t* at;  // positions in order
  int32_t length;
  int32_t level;
  int32_t sos, eos;
};

// The level of the kept character before `i`, or −1.
int32_t keptBefore(const Arrays* a, int32_t i) {
  for (int32_t k = i - 1; k >= 0; --k) {
    if (!isRemoved(a->initial[k])) return k;
  }
  return -1;
}
int32_t keptAfter(const Arrays* a, int32_t i) {
  for (int32_t k = i + 1; k < a->n; ++k) {
    if (!isRemoved(a->initial[k])) return k;
  }
  return -1;
}

void resolveWeakTypes(Arrays* a, Sequence* s) {
  int32_t* t = a->resolved;
  const int32_t* p = s->at;
  const int32_t m = s->length;
  // W1
  for (int32_t k = 0; k < m; ++k) {
    if (t[p[k]] != NSM) continue;
    if (k == 0)
      t[p[k]] = s->sos;
    else
      t[p[k]] = isIsolateInitiator(t[p[k - 1]]) || t[p[k - 1]] == PDI ? ON : t[p[k - 1]];
  }
  // W2 and W3
  int32_t lastStrong = s->sos;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = t[p[k]];
    if (c == L || c == R || c == AL)
      lastStrong = c;
    else if (c == EN && lastStrong == AL)
      t[p[k]] = AN;
  }
  for (int32_t k = 0; k < m; ++k) {
    if (t[p[k]] == AL) t[p[k]] = R;
  }
  // W4
  for (int32_t k = 1; k + 1 < m; ++k) {
    const int32_t c = t[p[k]], before = t[p[k - 1]], after = t[p[k + 1]];
    if (c == ES && before == EN && after == EN)
      t[p[k]] = EN;
    else if (c == CS && before == after && (before == EN || before == AN))
      t[p[k]] = before;
  }
  // W5
  for (int32_t k = 0; k < m; ++k) {
    if (t[p[k]] != ET) continue;
    int32_t j = k;
    while (j < m && t[p[j]] == ET) ++j;
    const bool en = (k > 0 && t[p[k - 1]] == EN) || (j < m && t[p[j]] == EN);
    if (en) {
      for (int32_t q = k; q < j; ++q) t[p[q]] = EN;
    }
    k = j - 1;
  }
  // W6
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = t[p[k]];
    if (c == ES || c == ET || c == CS) t[p[k]] = ON;
  }
  // W7
  lastStrong = s->sos;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = t[p[k]];
    if (c == L || c == R)
      lastStrong = c;
    else if (c == EN && lastStrong == L)
      t[p[k]] = L;
  }
}

void resolveBracketPairs(Arrays* a, Sequence* s, EngineAllocator* allocator, bool* outOfMemory) {
  int32_t* t = a->resolved;
  const int32_t* p = s->at;
  const int32_t m = s->length;
  struct Open {
    int32_t value, index;
  } stack[kBracketStackSize];
  int32_t depth = 0;
  // Pairs as (opener index, closer index) in sequence indices, sorted by opener once collected.
  int32_t pairCount = 0;
  int32_t* pairs = nullptr;
  int32_t capacity = 0;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t value = a->brackets[p[k]] & 0xFFFF;
    if (!value || t[p[k]] != ON) continue;
    if ((value & 1) == 0) {
      // Past the stack's room pairing stops for the rest of the sequence; nothing is written beyond it.
      if (depth == static_cast<int32_t>(kBracketStackSize)) break;
      stack[depth++] = {value, k};
      continue;
    }
    for (int32_t d = depth - 1; d >= 0; --d) {
      if (stack[d].value + 1 != value) continue;
      if (pairCount == capacity) {
        const int32_t grown = capacity ? capacity * 2 : 16;
        auto* bigger = static_cast<int32_t*>(
            allocator->resize(allocator, pairs, sizeof(int32_t) * 2 * static_cast<size_t>(grown)));
        if (!bigger) {
          *outOfMemory = true;
          releaseBlock(allocator, pairs);
          return;
        }
        pairs = bigger;
        capacity = grown;
      }
      pairs[2 * pairCount] = stack[d].index;
      pairs[2 * pairCount + 1] = k;
      ++pairCount;
      depth = d;
      break;
    }
  }
  // Sort by opener (insertion: pairs come out nearly ordered).
  for (int32_t i = 1; i < pairCount; ++i) {
    const int32_t o = pairs[2 * i], c = pairs[2 * i + 1];
    int32_t j = i - 1;
    while (j >= 0 && pairs[2 * j] > o) {
      pairs[2 * (j + 1)] = pairs[2 * j];
      pairs[2 * (j + 1) + 1] = pairs[2 * j + 1];
      --j;
    }
    pairs[2 * (j + 1)] = o;
    pairs[2 * (j + 1) + 1] = c;
  }
  const int32_t embedding = (s->level & 1) ? R : L;
  for (int32_t i = 0; i < pairCount; ++i) {
    const int32_t open = pairs[2 * i], close = pairs[2 * i + 1];
    bool same = false, opposite = false;
    for (int32_t k = open + 1; k < close; ++k) {
      const int32_t d = strongDirection(t[p[k]]);
      if (d == embedding)
        same = true;
      else if (d >= 0)
        opposite = true;
    }
    int32_t direction = -1;
    if (same) {
      direction = embedding;
    } else if (opposite) {
      int32_t before = s->sos;
      for (int32_t k = open - 1; k >= 0; --k) {
        const int32_t d = strongDirection(t[p[k]]);
        if (d >= 0) {
          before = d;
          break;
        }
      }
      direction = before != embedding ? before : embedding;
    }
    if (direction >= 0) t[p[open]] = t[p[close]] = direction;
  }
  releaseBlock(allocator, pairs);
}

void resolveNeutralTypes(Arrays* a, Sequence* s) {
  int32_t* t = a->resolved;
  const int32_t* p = s->at;
  const int32_t m = s->length;
  const int32_t embedding = (s->level & 1) ? R : L;
  for (int32_t k = 0; k < m; ++k) {
    if (!isNeutralOrIsolate(t[p[k]])) continue;
    int32_t j = k;
    while (j < m && isNeutralOrIsolate(t[p[j]])) ++j;
    const int32_t before = k > 0 ? strongDirection(t[p[k - 1]]) : s->sos;
    const int32_t after = j < m ? strongDirection(t[p[j]]) : s->eos;
    const int32_t direction = before == after && before >= 0 ? before : embedding;
    for (int32_t q = k; q < j; ++q) t[p[q]] = direction;
    k = j - 1;
  }
}

// After every sequence is resolved: the levels before and after a sequence decide its sos and eos.
void resolveImplicitLevels(Arrays* a) {
  for (int32_t i = 0; i < a->n; ++i) {
    if (isRemoved(a->initial[i])) continue;
    const int32_t c = a->resolved[i];
    int32_t& level = a->levels[i];
    if ((level & 1) == 0) {
      if (c == R)
        level += 1;
      else if (c == AN || c == EN)
        level += 2;
    } else if (c == L || c == EN || c == AN) {
      level += 1;
    }
  }
}

bool resolveSequences(Arrays* a, int32_t baseLevel, EngineAllocator* allocator) {
  linkRunSequences(a);
  auto* at = static_cast<int32_t*>(allocator->alloc(allocator, sizeof(int32_t) * static_cast<size_t>(a->n)));
  if (!at) return false;
  bool outOfMemory = false;
  for (int32_t start = 0; start < a->n && !outOfMemory; ++start) {
    if (isRemoved(a->initial[start]) || !(a->brackets[start] & kSequenceStart)) continue;
    Sequence s{at, 0, a->levels[start], L, L};
    for (int32_t i = start; i >= 0; i = a->links[i]) s.at[s.length++] = i;
    const int32_t first = s.at[0], last = s.at[s.length - 1];
    const int32_t before = keptBefore(a, first);
    const int32_t beforeLevel = before >= 0 ? a->levels[before] : baseLevel;
    s.sos = ((s.level > beforeLevel ? s.level : beforeLevel) & 1) ? R : L;
    int32_t afterLevel = baseLevel;
    if (!isIsolateInitiator(a->initial[last])) {
      const int32_t after = keptAfter(a, last);
      if (after >= 0) afterLevel = a->levels[after];
    }
    s.eos = ((s.level > afterLevel ? s.level : afterLevel) & 1) ? R : L;
    resolveWeakTypes(a, &s);
    resolveBracketPairs(a, &s, allocator, &outOfMemory);
    resolveNeutralTypes(a, &s);
  }
  releaseBlock(allocator, at);
  resolveImplicitLevels(a);
  return !outOfMemory;
}

void applyLineRule(Arrays* a, int32_t baseLevel) {
  // Removed characters first take the level of what precedes them (the base level at the start).
  for (int32_t i = 0; i < a->n; ++i) {
    if (isRemoved(a->initial[i])) a->levels[i] = i > 0 ? a->levels[i - 1] : baseLevel;
  }
  bool trailing = true;  // at the paragraph's end, or before a segment or paragraph separator
  for (int32_t i = a->n - 1; i >= 0; --i) {
    const int32_t c = a->initial[i];
    if (c == S || c == B) {
      a->levels[i] = baseLevel;
      trailing = true;
    } else if (trailing && (c == WS || isIsolateInitiator(c) || c == PDI || isRemoved(c))) {
      a->levels[i] = baseLevel;
    } else {
      trailing = false;
    }
  }
}

void storeLevels(GlyphBuffer* b, int32_t first, int32_t end, const int32_t* levels, int32_t* index,
                 int32_t baseLevel) {
  for (int32_t i = first; i < end; ++i) {
    const int32_t at = (*index)++;
    GlyphBuffer::setParagraphLevel(b, i, static_cast<uint32_t>(baseLevel & 1));
    if (GlyphBuffer::slotKind(b, i) == kSlotGroup) {
      GlyphBuffer::setBidiLevel(b, i, static_cast<uint32_t>(baseLevel));
      if (GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i)) {
        storeLevels(nested, 0, GlyphBuffer::count(nested), levels, index, baseLevel);
      }
    } else {
      GlyphBuffer::setBidiLevel(b, i, static_cast<uint32_t>(levels[at]));
    }
  }
}

void resolveParagraph(GlyphBuffer* b, int32_t first, int32_t end, int32_t requested) {
  EngineAllocator* allocator = GlyphBuffer::allocator(b);
  const int64_t count = countSlots(b, first, end);
  if (count == 0) return;
  if (count > 0x7FFFFFF) {
    GlyphBuffer::setStatus(b, kOutOfMemory);
    return;
  }
  Arrays a{};
  a.n = static_cast<int32_t>(count);
  int32_t** arrays[] = {&a.resolved, &a.initial, &a.levels, &a.links, &a.brackets, &a.matches};
  bool ok = true;
  for (int32_t** array : arrays) {
    *array = static_cast<int32_t*>(allocator->alloc(allocator, sizeof(int32_t) * static_cast<size_t>(a.n)));
    ok &= *array != nullptr;
  }
  if (ok) {
    int32_t k = 0;
    fillClasses(b, first, end, &a, &k);
    findMatchingPdis(a.initial, a.n, a.matches, a.resolved);
    int32_t baseLevel = requested;
    if (baseLevel < 0) baseLevel = firstStrongLevel(a.initial, a.matches, 0, a.n) == 1 ? 1 : 0;
    resolveExplicitLevels(&a, baseLevel);
    ok = resolveSequences(&a, baseLevel, allocator);
    if (ok) {
      applyLineRule(&a, baseLevel);
      int32_t index = 0;
      storeLevels(b, first, end, a.levels, &index, baseLevel);
    }
  }
  if (!ok) GlyphBuffer::setStatus(b, kOutOfMemory);
  for (int32_t** array : arrays) releaseBlock(allocator, *array);
}

}  // namespace

int32_t paragraphEnd(const GlyphBuffer* b, int32_t from, int32_t end) {
  for (int32_t i = from; i < end; ++i) {
    if (!GlyphBuffer::isCharacter(b, i)) continue;
    const int32_t c = codePointAt(b, i);
    if (c == 0x0D)
      return i + 1 < end && GlyphBuffer::isCharacter(b, i + 1) && codePointAt(b, i + 1) == 0x0A ? i + 2
                                                                                                : i + 1;
    if (c == 0x0A || c == 0x1C || c == 0x85 || c == 0x2029) return i + 1;
  }
  return end;
}

bool hasNoRtl(const GlyphBuffer* b, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; ++i) {
    if (GlyphBuffer::slotKind(b, i) == kSlotGroup) {
      const GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i);
      if (nested && !hasNoRtl(nested, 0, GlyphBuffer::count(nested))) return false;
    } else if (GlyphBuffer::isCharacter(b, i) && asksForBidi(codePointAt(b, i))) {
      return false;
    }
  }
  return true;
}

int64_t countSlots(const GlyphBuffer* b, int32_t first, int32_t end) {
  int64_t n = 0;
  for (int32_t i = first; i < end; ++i) {
    ++n;
    if (const GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i))
      n += countSlots(nested, 0, GlyphBuffer::count(nested));
  }
  return n;
}

void resolveBidiLevels(GlyphBuffer* b, int32_t first, int32_t end) {
  if (!b || first >= end) return;
  const int32_t requested = static_cast<int32_t>(GlyphBuffer::clientTag(b));
  if (requested != 1 && hasNoRtl(b, first, end)) return;
  const bool onePargraph = queryAllocator(GlyphBuffer::allocator(b), 3) == 1;
  for (int32_t from = first; from < end;) {
    const int32_t to = onePargraph ? end : paragraphEnd(b, from, end);
    resolveParagraph(b, from, to, requested);
    from = to;
  }
}

}  // namespace fontengine
