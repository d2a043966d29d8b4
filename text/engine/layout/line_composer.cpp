// The line composer's passes. A fitting pass keeps one state (its accumulator and the clusters it measured);
// candidate ends are snapshots of it, each with its own copies. With composition spacing on, the accumulator
// always holds, for every measured cluster, the pair terms toward its visual neighbours: when a cluster is
// measured, each cluster whose neighbour changed has its old term taken out (added with negated size) and the
// new one put in. Every accumulator and list belongs to the call and is released before it returns.
#include "text/engine/layout/line_composer.h"

#include <cstring>

#include "text/engine/fontengine/core/dyn_array.h"
#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/layout/glyph_buffer.h"
#include "text/engine/layout/justification.h"

namespace fontengine {

namespace {

constexpr uint32_t kComposerModule = 0x1F;
constexpr uint32_t kEdgeClass = 2;
constexpr uint32_t kTabClass = 1;

struct AppliedTerm {
  const JustificationRule* rule;
  int32_t size;
  int32_t tracking;
};

struct MeasuredCluster {
  int32_t start, end;
  uint32_t cls;
  int32_t size;
  int32_t trackingLeft, trackingRight;
  uint32_t level;
  int32_t left, right;  // indices of the visual neighbours in the list, −1 for the line edge
  AppliedTerm leftTerm, rightTerm;
};

struct ComposerState {
  int32_t paragraphLevel;
  int32_t lineStart;
  int32_t tabActive;
  int32_t tabAlignment;
  int32_t tabSlot;
  int32_t tabAdvance;
  int32_t hyphenated;
  JustificationAccumulator* accumulator;
  int32_t measuredEnd;
  int32_t consumedEnd;
  int32_t hasCandidate, endIsBreak, endBreakValue;
  int32_t growth;
  int32_t spacingOn;
  DynArray clusters;  // MeasuredCluster, in logical order
};

struct Composer {
  GlyphBuffer* b;
  int32_t width;
  bool fitSomething;
  LineComposerClient* client;
  TabStopResolver* tabs;
  DecimalTokenMatcher* decimal;
};

EngineError* statusOf(GlyphBuffer* b) {
  return &b->status_;
}

bool failedComposer(const Composer& c) {
  return GlyphBuffer::status(c.b) != 0;
}

// An accumulator keeps its own first failure; the composition reports it through the buffer.
void checkAccumulator(Composer& c, const JustificationAccumulator* acc) {
  if (acc && acc->status) GlyphBuffer::setStatus(c.b, acc->status);
}

MeasuredCluster* clusterAt(ComposerState& s, uint32_t k) {
  return static_cast<MeasuredCluster*>(s.clusters.data()) + k;
}

bool initState(Composer& c, ComposerState& s, int32_t start, int32_t end, int32_t spacingOn) {
  std::memset(&s, 0, sizeof s);
  s.paragraphLevel = start < end ? static_cast<int32_t>(GlyphBuffer::paragraphLevel(c.b, start)) : 0;
  s.lineStart = start;
  s.tabSlot = start - 1;
  s.measuredEnd = s.consumedEnd = start;
  s.hasCandidate = s.endIsBreak = 1;
  s.spacingOn = spacingOn;
  s.clusters.init(GlyphBuffer::allocator(c.b), statusOf(c.b), sizeof(MeasuredCluster));
  s.accumulator = JustificationAccumulator::create(GlyphBuffer::allocator(c.b), statusOf(c.b));
  return s.accumulator != nullptr;
}

void releaseState(ComposerState& s) {
  JustificationAccumulator::destroy(s.accumulator);
  s.accumulator = nullptr;
  s.clusters.release();
}

// A copy with its own accumulator and cluster list; false (the status set) when either is refused.
bool snapshot(Composer& c, const ComposerState& from, ComposerState& to) {
  to = from;
  to.clusters.init(GlyphBuffer::allocator(c.b), statusOf(c.b), sizeof(MeasuredCluster));
  to.accumulator = JustificationAccumulator::clone(from.accumulator);
  if (!to.accumulator) {
    GlyphBuffer::setStatus(c.b, engineErrorCode(1, kComposerModule, kKindOutOfMemory));
    return false;
  }
  if (from.clusters.size() && to.clusters.resize(from.clusters.size())) {
    std::memcpy(to.clusters.data(), from.clusters.storage, sizeof(MeasuredCluster) * from.clusters.size());
  }
  checkAccumulator(c, to.accumulator);
  return !failedComposer(c);
}

// Replaces `to` by a snapshot of `from` (releasing what `to` held when `held`).
bool takeSnapshot(Composer& c, const ComposerState& from, ComposerState& to, bool& held) {
  if (held) releaseState(to);
  held = snapshot(c, from, to);
  if (!held) releaseState(to);
  return held;
}

// --- pair terms

void applyTerm(JustificationAccumulator* acc, const AppliedTerm& t, int sign) {
  if (t.rule) JustificationAccumulator::addGlyph(acc, t.rule, sign < 0 ? saturatingNegate(t.size) : t.size);
  if (t.tracking)
    JustificationAccumulator::addWidth(acc, sign < 0 ? saturatingNegate(t.tracking) : t.tracking);
}

// The visual neighbours of every listed cluster once the line so far is reordered by levels.
void findNeighbours(Composer& c, ComposerState& s) {
  const uint32_t n = s.clusters.size();
  if (n == 0) return;
  bool uniform = true;
  uint32_t highest = 0, lowestOdd = 0xFF;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t level = clusterAt(s, k)->level;
    uniform = uniform && level == clusterAt(s, 0)->level;
    if (level > highest) highest = level;
    if ((level & 1) && level < lowestOdd) lowestOdd = level;
  }
  if (uniform) {
    const bool reversed = (clusterAt(s, 0)->level & 1) != 0;
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t before = static_cast<int32_t>(k) - 1,
                    after = k + 1 < n ? static_cast<int32_t>(k + 1) : -1;
      clusterAt(s, k)->left = reversed ? after : before;
      clusterAt(s, k)->right = reversed ? before : after;
    }
    return;
  }
  DynArray order;
  order.init(GlyphBuffer::allocator(c.b), statusOf(c.b), sizeof(int32_t));
  if (!order.resize(n)) return;
  auto* visual = static_cast<int32_t*>(order.data());
  for (uint32_t k = 0; k < n; ++k) visual[k] = static_cast<int32_t>(k);
  // From the highest level down to the lowest odd one, every run at or above the level is reversed.
  for (uint32_t level = highest; level >= lowestOdd && level > 0; --level) {
    for (uint32_t k = 0; k < n;) {
      if (clusterAt(s, static_cast<uint32_t>(visual[k]))->level < level) {
        ++k;
        continue;
      }
      uint32_t j = k;
      while (j < n && clusterAt(s, static_cast<uint32_t>(visual[j]))->level >= level) ++j;
      for (uint32_t lo = k, hi = j - 1; lo < hi; ++lo, --hi) {
        const int32_t t = visual[lo];
        visual[lo] = visual[hi];
        visual[hi] = t;
      }
      k = j;
    }
  }
  for (uint32_t v = 0; v < n; ++v) {
    MeasuredCluster* m = clusterAt(s, static_cast<uint32_t>(visual[v]));
    m->left = v > 0 ? visual[v - 1] : -1;
    m->right = v + 1 < n ? visual[v + 1] : -1;
  }
  order.release();
}

uint32_t classOfNeighbour(ComposerState& s, int32_t k) {
  return k < 0 ? kEdgeClass : clusterAt(s, static_cast<uint32_t>(k))->cls;
}

AppliedTerm sideTerm(Composer& c, ComposerState& s, const MeasuredCluster& m, int side,
                     int32_t trackingSize) {
  LineComposerClient* client = c.client;
  const uint32_t neighbour = classOfNeighbour(s, side == 1 ? m.left : m.right);
  AppliedTerm t{client->neighbourRule(client, m.cls, neighbour, side), m.size, 0};
  const int32_t tracking = side == 1 ? m.trackingLeft : m.trackingRight;
  if (tracking && client->allowsTracking(client, m.cls, neighbour, side))
    t.tracking = mul21Dot11(trackingSize, tracking);
  return t;
}

// Brings the pair terms up to date after cluster `added` was appended to the list.
void updatePairTerms(Composer& c, ComposerState& s, uint32_t added) {
  const uint32_t n = s.clusters.size();
  DynArray before;
  before.init(GlyphBuffer::allocator(c.b), statusOf(c.b), sizeof(int32_t) * 2);
  if (!before.resize(n)) return;
  auto* old = static_cast<int32_t*>(before.data());
  for (uint32_t k = 0; k < n; ++k) {
    old[2 * k] = k == added ? -2 : clusterAt(s, k)->left;
    old[2 * k + 1] = k == added ? -2 : clusterAt(s, k)->right;
  }
  findNeighbours(c, s);
  const MeasuredCluster& fresh = *clusterAt(s, added);
  // The host may scale the left tracking of the new cluster's right neighbour by its left neighbour's size.
  const bool leftSizeForRight = queryAllocator(GlyphBuffer::allocator(c.b), 2) == 1;
  for (uint32_t k = 0; k < n; ++k) {
    MeasuredCluster& m = *clusterAt(s, k);
    if (old[2 * k] != m.left) {
      if (k != added) applyTerm(s.accumulator, m.leftTerm, -1);
      int32_t trackingSize = m.size;
      if (leftSizeForRight && m.left == static_cast<int32_t>(added) && fresh.left >= 0)
        trackingSize = clusterAt(s, static_cast<uint32_t>(fresh.left))->size;
      m.leftTerm = sideTerm(c, s, m, 1, trackingSize);
      applyTerm(s.accumulator, m.leftTerm, 1);
    }
    if (old[2 * k + 1] != m.right) {
      if (k != added) applyTerm(s.accumulator, m.rightTerm, -1);
      m.rightTerm = sideTerm(c, s, m, 0, m.size);
      applyTerm(s.accumulator, m.rightTerm, 1);
    }
  }
  before.release();
}

// --- measuring

int32_t clusterAdvance(const GlyphBuffer* b, int32_t first, int32_t next) {
  int64_t sum = 0;
  for (int32_t k = first; k < next; ++k) sum += GlyphBuffer::advance(b, k);
  return sum > kFixedMax ? kFixedMax : sum < kFixedMin ? kFixedMin : static_cast<int32_t>(sum);
}

void setTabAdvance(GlyphBuffer* b, int32_t slot, int32_t advance) {
  GlyphBuffer::setPositioning(b, slot, GlyphBuffer::xPlacement(b, slot), GlyphBuffer::yPlacement(b, slot),
                              advance, GlyphBuffer::yAdvance(b, slot));
  GlyphBuffer::setAdvanceExtents(b, slot, 0, advance);
}

void measureCluster(Composer& c, ComposerState& s, int32_t first, int32_t next) {
  GlyphBuffer* b = c.b;
  LineComposerClient* client = c.client;
  const uint32_t cls = GlyphBuffer::compositionClass(b, first);
  const int32_t before = JustificationAccumulator::width(s.accumulator);
  if (s.spacingOn) {
    MeasuredCluster m{first,
                      next,
                      cls,
                      GlyphBuffer::pointSize(b, first),
                      GlyphBuffer::trackingLeft(b, first),
                      GlyphBuffer::trackingRight(b, next - 1),
                      GlyphBuffer::bidiLevel(b, first),
                      -2,
                      -2,
                      {},
                      {}};
    if (s.clusters.append(&m)) updatePairTerms(c, s, s.clusters.size() - 1);
  }
  const int32_t sum = clusterAdvance(b, first, next);
  if (const JustificationRule* r = client->clusterRule(client, cls)) {
    JustificationAccumulator::addGlyph(s.accumulator, r, sum);
  } else {
    JustificationAccumulator::addWidth(s.accumulator, sum);
  }
  s.measuredEnd = next;
  if (next > s.consumedEnd) s.consumedEnd = next;
  checkAccumulator(c, s.accumulator);
  // A pending center, decimal or end tab gives up what the text after it needs.
  if (s.tabActive && s.tabAlignment >= kTabCenter) {
    const int32_t f = saturatingAdd(JustificationAccumulator::width(s.accumulator), saturatingNegate(before));
    int32_t g = 0;
    if (s.tabAlignment == kTabCenter) {
      g = f / 2;
    } else if (s.tabAlignment == kTabEnd) {
      g = f;
    } else {
      const uint32_t side = GlyphBuffer::decimalSide(b, first);
      g = side == 1 ? f : side == 2 ? f / 2 : 0;
    }
    // The tab only gives up advance, and never more than it has.
    if (g > s.tabAdvance) g = s.tabAdvance;
    if (g < 0) g = 0;
    s.tabAdvance -= g;
    setTabAdvance(b, s.tabSlot, s.tabAdvance);
    JustificationAccumulator::addWidth(s.accumulator, -g);
  }
}

void measureDeferred(Composer& c, ComposerState& s, int32_t end) {
  for (int32_t k = s.measuredEnd; k < s.consumedEnd;) {
    const int32_t next = GlyphBuffer::nextClusterStart(c.b, k, end);
    measureCluster(c, s, k, next);
    k = next;
  }
}

void markDecimalSides(Composer& c, ComposerState& s, int32_t next, int32_t end, const TabStop& stop) {
  GlyphBuffer* b = c.b;
  for (int32_t g = next; g < end; g = GlyphBuffer::nextClusterStart(b, g, end)) {
    const uint32_t position = SourceMark::sourceIndex(GlyphBuffer::sourceMark(b, g));
    if (!c.decimal || !c.decimal->matches(c.decimal, position, stop.token[0], stop.token[1])) continue;
    GlyphBuffer::setDecimalSide(b, g, 2);
    uint32_t m = 0xFF;
    for (int32_t k = g - 1; k >= next; --k) {
      if (GlyphBuffer::bidiLevel(b, k) < m) m = GlyphBuffer::bidiLevel(b, k);
      GlyphBuffer::setDecimalSide(b, k,
                                  static_cast<uint32_t>(s.paragraphLevel - static_cast<int32_t>(m) - 1) & 1);
    }
    m = GlyphBuffer::bidiLevel(b, g);
    for (int32_t k = g + 1; k < end; ++k) {
      if (GlyphBuffer::bidiLevel(b, k) < m) m = GlyphBuffer::bidiLevel(b, k);
      const int32_t depth = static_cast<int32_t>(m) - s.paragraphLevel;
      GlyphBuffer::setDecimalSide(b, k, depth > 0 && (depth & 1) ? 1 : 0);
    }
    return;
  }
  s.tabAlignment = kTabEnd;  // no token: the text aligns its end
}

int32_t fitCluster(Composer& c, ComposerState& s, int32_t pos, int32_t end) {
  GlyphBuffer* b = c.b;
  LineComposerClient* client = c.client;
  const int32_t next = GlyphBuffer::nextClusterStart(b, pos, end);
  const uint32_t cls = GlyphBuffer::compositionClass(b, pos);
  if (cls != kTabClass) {
    if (client->defersCluster(client, cls)) {
      s.consumedEnd = next;
      return next;
    }
    measureDeferred(c, s, end);
    measureCluster(c, s, pos, next);
    return next;
  }
  if (!c.tabs) return next;  // without stops a tab is passed over
  measureDeferred(c, s, end);
  GlyphBuffer::setPositioning(b, pos, 0, 0, 0, GlyphBuffer::yAdvance(b, pos));
  measureCluster(c, s, pos, next);
  const int32_t current = JustificationAccumulator::width(s.accumulator);
  TabStop stop{};
  const bool found = c.tabs->nextStop(c.tabs, current, &stop);
  s.tabActive = 1;
  s.tabSlot = pos;
  if (found && stop.position <= c.width) {
    s.tabAlignment = stop.alignment;
    s.tabAdvance = saturatingAdd(stop.position, saturatingNegate(current));
  } else {
    // No stop inside the line: the tab runs to the line end, and the line may break after it.
    s.tabAlignment = kTabStart;
    s.tabAdvance = c.width == kUnlimitedWidth ? 0 : saturatingAdd(c.width, saturatingNegate(current));
    if (next <= GlyphBuffer::count(b) && GlyphBuffer::breakOpportunity(b, next) == 1)
      GlyphBuffer::setBreakOpportunity(b, next, 2);
  }
  if (s.tabAdvance < 1) s.tabAdvance = c.tabs->allowsMinimumAdvance(c.tabs, s.tabAdvance) ? 2048 : 0;
  JustificationAccumulator::addWidth(s.accumulator, s.tabAdvance);
  JustificationAccumulator::clearOpportunities(s.accumulator);  // text before a tab is never stretched
  setTabAdvance(b, pos, s.tabAdvance);
  checkAccumulator(c, s.accumulator);
  if (s.tabAlignment == kTabStart) {
    s.tabAlignment = 0;
  } else if (s.tabAlignment == kTabDecimal) {
    markDecimalSides(c, s, next, end, stop);
  }
  return next;
}

// --- the passes

struct Candidates {
  ComposerState fit, brk, overflow;
  bool hasFit = false, hasBreak = false, overflowed = false;
  void release() {
    if (hasFit) releaseState(fit);
    if (hasBreak) releaseState(brk);
    if (overflowed) releaseState(overflow);
    hasFit = hasBreak = overflowed = false;
  }
};

void fittingPass(Composer& c, ComposerState& s, int32_t end, Candidates& k) {
  GlyphBuffer* b = c.b;
  for (int32_t pos = s.lineStart; pos < end && !failedComposer(c);) {
    pos = fitCluster(c, s, pos, end);
    if (failedComposer(c)) return;
    const uint32_t t = GlyphBuffer::breakOpportunity(b, pos);
    if (!((k.hasBreak && t == 1) || !SourceMark::charStart(GlyphBuffer::sourceMark(b, pos)))) {
      const int32_t w = JustificationAccumulator::width(s.accumulator);
      if (!k.hasBreak && c.width != kUnlimitedWidth && (w <= c.width || (c.fitSomething && !k.hasFit))) {
        if (!takeSnapshot(c, s, k.fit, k.hasFit)) return;
        k.fit.endIsBreak = t != 1;
        k.fit.endBreakValue = static_cast<int32_t>(t);
      }
      if (t != 1) {
        if (w > c.width) {
          if (takeSnapshot(c, s, k.overflow, k.overflowed)) {
            k.overflow.endIsBreak = 1;
            k.overflow.endBreakValue = static_cast<int32_t>(t);
          }
          return;
        }
        if (!takeSnapshot(c, s, k.brk, k.hasBreak)) return;
        k.brk.endIsBreak = 1;
        k.brk.endBreakValue = static_cast<int32_t>(t);
      }
    }
    if (t == 3) return;
  }
}

// The chosen end of a pass, as a copy (the candidates stay: hyphenation starts from the break candidate);
// which one it was in `fromOverflow`. False with the status set when the copy is refused.
bool chooseEnd(Composer& c, Candidates& k, ComposerState& chosen, int32_t start, int32_t rangeEnd,
               int32_t spacingOn, bool& fromOverflow) {
  fromOverflow = false;
  bool held = false;
  if (k.hasBreak) return takeSnapshot(c, k.brk, chosen, held);
  if (k.hasFit) {
    if (k.overflowed && JustificationAccumulator::width(k.overflow.accumulator) <=
                            JustificationAccumulator::width(k.fit.accumulator)) {
      fromOverflow = true;
      return takeSnapshot(c, k.overflow, chosen, held);
    }
    return takeSnapshot(c, k.fit, chosen, held);
  }
  // Nothing fitted: an empty line.
  if (!initState(c, chosen, start, rangeEnd, spacingOn)) {
    releaseState(chosen);
    return false;
  }
  chosen.endIsBreak = 0;
  return true;
}

struct Hyphenation {
  AlternativeRunProvider* provider;
  bool noHyphenation;
};

void recordProviderStatus(GlyphBuffer* b, EngineError status) {
  if (status) GlyphBuffer::setStatus(b, status);
}

// Tries the hyphenated forms of the overflowing word; the last accepted one stays in the buffer.
void hyphenate(Composer& c, AlternativeRunProvider* provider, Candidates& k, ComposerState& chosen,
               int32_t& growth) {
  GlyphBuffer* b = c.b;
  LineComposerClient* client = c.client;
  const int32_t wordStart = k.hasBreak ? k.brk.consumedEnd : chosen.lineStart;
  int32_t wordEnd = k.overflow.measuredEnd;
  EngineError status = 0;
  AlternativeRunIterator* it =
      provider->open(provider, &status, SourceMark::sourceIndex(GlyphBuffer::sourceMark(b, wordStart)),
                     SourceMark::sourceIndex(GlyphBuffer::sourceMark(b, wordEnd)));
  recordProviderStatus(b, status);
  if (!it || failedComposer(c)) return;
  while (!failedComposer(c)) {
    status = 0;
    const bool more = it->hasNext(it, &status);
    recordProviderStatus(b, status);
    if (!more || failedComposer(c)) break;
    ComposerState trial;
    bool held = false;
    if (k.hasBreak) {
      if (!takeSnapshot(c, k.brk, trial, held)) break;
    } else {
      if (!initState(c, trial, chosen.lineStart, wordEnd, chosen.spacingOn)) {
        releaseState(trial);
        break;
      }
      held = true;
    }
    it->advance(it, &status);
    int32_t first = 0, last = 0;
    GlyphBuffer* run = it->current(it, &status, &first, &last);
    recordProviderStatus(b, status);
    int32_t delta = 0;
    if (run && !failedComposer(c))
      delta = GlyphBuffer::substituteRun(b, wordStart, wordEnd, run, first, last);
    if (run) it->release(it, &status, run);
    recordProviderStatus(b, status);
    if (failedComposer(c)) {
      releaseState(trial);
      break;
    }
    const int32_t trialEnd = wordEnd + delta;
    int32_t pos = wordStart;
    do {
      pos = fitCluster(c, trial, pos, trialEnd);
    } while (pos < trialEnd && GlyphBuffer::breakOpportunity(b, pos) == 1 && !failedComposer(c));
    trial.hyphenated = 1;
    int32_t useFirst = 0, request = 0;
    client->chooseBreak(client, trial.accumulator, trial.consumedEnd, chosen.accumulator, chosen.consumedEnd,
                        c.width, b, &useFirst, &request);
    if (useFirst || (!chosen.endIsBreak && JustificationAccumulator::fits(trial.accumulator, c.width))) {
      releaseState(chosen);
      chosen = trial;
      chosen.endIsBreak = 1;
      chosen.endBreakValue = static_cast<int32_t>(GlyphBuffer::breakOpportunity(b, pos));
      growth += delta;
      chosen.growth = growth;
      wordEnd = trialEnd;
    } else {
      releaseState(trial);
      GlyphBuffer::restoreRun(b, wordStart, false);
    }
  }
  status = 0;
  provider->close(provider, &status, it);
  recordProviderStatus(b, status);
}

// The neighbours' classes of the measured clusters of the chosen line, for the spacing step.
void finishSpacing(Composer& c, ComposerState& s, const JustificationAdjustment& adj) {
  GlyphBuffer* b = c.b;
  LineComposerClient* client = c.client;
  findNeighbours(c, s);
  uint32_t listed = 0;
  for (int32_t first = s.lineStart; first < s.measuredEnd;) {
    const int32_t next = GlyphBuffer::nextClusterStart(b, first, s.measuredEnd);
    const uint32_t cls = GlyphBuffer::compositionClass(b, first);
    MeasuredCluster* m = nullptr;
    while (s.spacingOn && listed < s.clusters.size() && clusterAt(s, listed)->start < first) ++listed;
    if (s.spacingOn && listed < s.clusters.size() && clusterAt(s, listed)->start == first)
      m = clusterAt(s, listed);
    if (cls == kTabClass) {
      first = next;
      continue;
    }
    const bool naturalOnly = first <= s.tabSlot;
    const int32_t size = GlyphBuffer::pointSize(b, first);
    int32_t before = 0, after = 0;
    if (m) {
      const uint32_t leftClass = classOfNeighbour(s, m->left), rightClass = classOfNeighbour(s, m->right);
      before = JustificationAccumulator::spacingFor(&adj, client->neighbourRule(client, cls, leftClass, 1),
                                                    size, naturalOnly);
      if (client->allowsTracking(client, cls, leftClass, 1))
        before = saturatingAdd(before, mul21Dot11(size, m->trackingLeft));
      after = JustificationAccumulator::spacingFor(&adj, client->neighbourRule(client, cls, rightClass, 0),
                                                   size, naturalOnly);
      if (client->allowsTracking(client, cls, rightClass, 0))
        after = saturatingAdd(after, mul21Dot11(size, m->trackingRight));
    }
    GlyphBuffer::setSpaceBefore(b, first, before);
    const int32_t sum = clusterAdvance(b, first, next);
    const JustificationRule* r = client->clusterRule(client, cls);
    const int32_t own = JustificationAccumulator::spacingFor(&adj, r, sum, naturalOnly);
    GlyphBuffer::setSpaceAfter(b, next - 1,
                               saturatingAdd(saturatingAdd(after, own), r ? saturatingNegate(sum) : 0));
    first = next;
  }
}

}  // namespace

int32_t composeLine(GlyphBuffer* b, int32_t start, int32_t end, int32_t width, bool fitSomething,
                    bool noHyphenation, LineComposerClient* client, TabStopResolver* tabs,
                    DecimalTokenMatcher* decimal, AlternativeRunProvider* provider, LineResult* result) {
  const int32_t justification = LineComposerClient::lineJustification(client);
  if (GlyphBuffer::status(b) != 0) return end;
  if (start < 0 || start > end || end > GlyphBuffer::count(b)) return end;
  Composer c{b, width, fitSomething, client, tabs, decimal};
  int32_t spacingOn = client->spacingIsOptional(client, start, end, width, fitSomething, noHyphenation) &&
                              !GlyphBuffer::hasTracking(b)
                          ? 0
                          : 1;
  int32_t growth = GlyphBuffer::restoreRunsFrom(b, start);
  int32_t rangeEnd = end + growth;

  ComposerState pass, chosen;
  Candidates k;
  bool fromOverflow = false;
  while (true) {
    if (!initState(c, pass, start, rangeEnd, spacingOn)) {
      releaseState(pass);
      return rangeEnd;
    }
    fittingPass(c, pass, rangeEnd, k);
    releaseState(pass);
    if (failedComposer(c) || !chooseEnd(c, k, chosen, start, rangeEnd, spacingOn, fromOverflow)) {
      k.release();
      return rangeEnd;
    }
    if (spacingOn) break;
    bool again;
    if (justification != kUnjustified && k.overflowed) {
      again = client->needsSpacingPass(client, chosen.accumulator) ||
              client->needsSpacingPass(client, k.overflow.accumulator);
    } else {
      const bool unstretched = justification == kUnjustified ||
                               (justification == kAllButLast && chosen.consumedEnd >= rangeEnd) ||
                               (justification == kAllButMandatoryBreak && chosen.endBreakValue == 3);
      again = !unstretched && client->needsSpacingPass(client, chosen.accumulator);
    }
    if (!again) break;
    releaseState(chosen);
    k.release();
    spacingOn = 1;
  }

  int32_t request = 0;
  if (justification != kUnjustified && k.overflowed && !fromOverflow) {
    int32_t useFirst = 1;
    client->chooseBreak(client, chosen.accumulator, chosen.consumedEnd, k.overflow.accumulator,
                        k.overflow.consumedEnd, width, b, &useFirst, &request);
    if (!useFirst) {
      bool held = true;
      if (!takeSnapshot(c, k.overflow, chosen, held)) {
        k.release();
        return rangeEnd;
      }
      fromOverflow = true;
    }
  }
  if (provider && k.overflowed && !fromOverflow && k.overflow.measuredEnd > chosen.consumedEnd &&
      (!noHyphenation || request)) {
    hyphenate(c, provider, k, chosen, growth);
    rangeEnd = end + growth;
  }
  k.release();
  if (failedComposer(c)) {
    releaseState(chosen);
    return rangeEnd;
  }

  const int32_t lineEnd = chosen.consumedEnd;
  const int32_t natural = JustificationAccumulator::width(chosen.accumulator);
  for (int32_t i = start + 1; i < lineEnd; ++i) GlyphBuffer::setLineEndMark(b, i, 0);
  GlyphBuffer::setLineEndMark(b, lineEnd, 1);
  const bool unstretched = justification == kUnjustified || width == kUnlimitedWidth ||
                           (justification == kAllButLast && lineEnd >= rangeEnd) ||
                           (justification == kAllButMandatoryBreak && chosen.endBreakValue == 3);
  const int32_t target = unstretched ? (natural < width ? natural : width) : width;
  JustificationAdjustment adj;
  const int32_t justified = JustificationAccumulator::fitTo(chosen.accumulator, target, &adj);
  finishSpacing(c, chosen, adj);
  if (chosen.tabAlignment != 0) setTabAdvance(b, chosen.tabSlot, chosen.tabAdvance);
  if (result) {
    *result = {chosen.measuredEnd, lineEnd, natural, justified, chosen.tabActive, chosen.hyphenated};
  }
  const int32_t measuredEnd = chosen.measuredEnd;
  releaseState(chosen);
  if (failedComposer(c)) return rangeEnd;

  // Every group on the line is a line of its own, unjustified and unlimited.
  LineComposerClient::setLineJustification(client, kUnjustified);
  for (int32_t i = start; i < measuredEnd; ++i) {
    GlyphBuffer* nested = GlyphBuffer::nestedBuffer(b, i);
    if (!nested) continue;
    LineResult scratch;
    composeLine(nested, 0, GlyphBuffer::count(nested), kUnlimitedWidth, true, false, client, tabs, decimal,
                provider, &scratch);
    if (GlyphBuffer::status(nested) != 0) GlyphBuffer::setStatus(b, GlyphBuffer::status(nested));
  }
  LineComposerClient::setLineJustification(client, justification);
  return rangeEnd;
}

}  // namespace fontengine
