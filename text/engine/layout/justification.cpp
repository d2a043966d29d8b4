// The accumulator's order lists and fits. A list tiles positions from 0 upward without gaps (a gap is a node
// of amount 0); an addition splits at most two nodes, whose blocks are allocated before the list is touched
// so that a refusal leaves it as it was. All scaling goes through the 21.11 routines, which saturate.
#include "text/engine/layout/justification.h"

#include "text/engine/fontengine/core/fixed_math.h"

namespace fontengine {

namespace {

constexpr uint32_t kJustificationModule = 0x1E;
constexpr int32_t kOrderLimit = 1 << 19;  // keeps order × 2048 + 2048 inside 32 bits

int32_t orderStart(int32_t order) {
  if (order < 0) order = 0;
  if (order > kOrderLimit) order = kOrderLimit;
  return order * 2048;
}

OrderNode* newNode(JustificationAccumulator* acc, int32_t length, int32_t amount) {
  auto* node = static_cast<OrderNode*>(acc->allocator->alloc(acc->allocator, sizeof(OrderNode)));
  if (node) *node = {length, amount, nullptr};
  return node;
}

void freeList(EngineAllocator* allocator, OrderNode*& list) {
  while (list) {
    OrderNode* next = list->next;
    allocator->release(allocator, list);
    list = next;
  }
}

// Adds d over [b, c). Two spare nodes cover every split and append.
void addToList(JustificationAccumulator* acc, OrderNode** head, int32_t b, int32_t c, int32_t d) {
  OrderNode* spare[2] = {newNode(acc, 0, 0), newNode(acc, 0, 0)};
  if (!spare[0] || !spare[1]) {
    releaseBlock(acc->allocator, spare[0]);
    releaseBlock(acc->allocator, spare[1]);
    setEngineError(&acc->status, engineErrorCode(1, kJustificationModule, kKindOutOfMemory));
    return;
  }
  int used = 0;
  auto take = [&](int32_t length, int32_t amount, OrderNode* next) {
    OrderNode* n = spare[used++];
    *n = {length, amount, next};
    return n;
  };
  OrderNode** link = head;
  int32_t pos = 0;
  while (true) {
    OrderNode* node = *link;
    if (!node) {
      if (pos < b) {
        *link = take(b - pos, 0, nullptr);
        link = &(*link)->next;
      }
      *link = take(c - b, d, nullptr);
      break;
    }
    const int32_t start = pos, end = pos + node->length;
    if (start < b) {
      if (end > b) {
        const int32_t first = fixMulDiv(node->amount, b - start, node->length);
        node->next = take(end - b, node->amount - first, node->next);
        node->length = b - start;
        node->amount = first;
      }
      pos = start + node->length;
      link = &node->next;
      continue;
    }
    if (end == c) {
      node->amount = saturatingAdd(node->amount, d);
      break;
    }
    if (end > c) {
      const int32_t first = fixMulDiv(node->amount, c - b, node->length);
      node->next = take(end - c, node->amount - first, node->next);
      node->length = c - b;
      node->amount = saturatingAdd(first, d);
      break;
    }
    const int32_t share = fixMulDiv(d, node->length, c - b);
    node->amount = saturatingAdd(node->amount, share);
    d -= share;
    b = end;
    pos = end;
    link = &node->next;
  }
  for (int k = used; k < 2; ++k) releaseBlock(acc->allocator, spare[k]);
}

bool copyList(JustificationAccumulator* target, OrderNode** to, const OrderNode* from) {
  OrderNode** link = to;
  for (; from; from = from->next) {
    if (!*link) {
      *link = newNode(target, 0, 0);
      if (!*link) return false;
    }
    (*link)->length = from->length;
    (*link)->amount = from->amount;
    link = &(*link)->next;
  }
  freeList(target->allocator, *link);
  return true;
}

bool skipsOddOrders(const JustificationAccumulator* acc) {
  return queryAllocator(acc->allocator, 0) == 1;
}

int32_t fit(const JustificationAccumulator* acc, int32_t target, JustificationAdjustment* adj, bool skipOdd) {
  *adj = {acc->allocator, 0, kNoLevel, 0, 0, acc->levelTotal};
  const int64_t delta = int64_t{target} - acc->width_;
  if (delta == 0) return target;
  const bool shrinking = delta < 0;
  int64_t need = shrinking ? -delta : delta;
  int64_t pos = 0;
  for (const OrderNode* node = shrinking ? acc->shrink : acc->stretch; node; node = node->next) {
    if (skipOdd && ((pos + 1024) / 2048) % 2 == 1) {
      pos += node->length;
      continue;
    }
    if (node->amount > need) {
      pos += fixMulDiv(node->length, static_cast<int32_t>(need), node->amount);
      need = 0;
      break;
    }
    pos += node->length;
    need -= node->amount;
  }
  const auto depth = static_cast<int32_t>(pos > kFixedMax ? kFixedMax : pos);
  adj->position = shrinking ? -depth : depth;
  const auto rest = static_cast<int32_t>(need > kFixedMax ? kFixedMax : need);
  if (need == 0) return target;
  if (shrinking) return saturatingAdd(target, rest);
  if (acc->level_ == kNoLevel) return saturatingAdd(target, saturatingNegate(rest));
  adj->level = acc->level_;
  adj->remaining = rest;
  adj->perSize = div21Dot11(rest, acc->levelTotal);
  return target;
}

}  // namespace

JustificationAccumulator* JustificationAccumulator::create(EngineAllocator* allocator, EngineError* status) {
  auto* acc = allocRecord<JustificationAccumulator>(allocator);
  if (!acc) {
    setEngineError(status, engineErrorCode(2, kJustificationModule, kKindOutOfMemory));
    return nullptr;
  }
  acc->allocator = allocator;
  acc->level_ = kNoLevel;
  return acc;
}

void JustificationAccumulator::destroy(JustificationAccumulator* acc) {
  if (!acc) return;
  freeList(acc->allocator, acc->stretch);
  freeList(acc->allocator, acc->shrink);
  freeList(acc->allocator, acc->levels);
  acc->allocator->release(acc->allocator, acc);
}

JustificationAccumulator* JustificationAccumulator::clone(const JustificationAccumulator* acc) {
  return copyFrom(nullptr, acc);
}

JustificationAccumulator* JustificationAccumulator::copyFrom(JustificationAccumulator* target,
                                                             const JustificationAccumulator* source) {
  if (!target) {
    EngineError ignored = 0;  // the caller sees the null
    target = create(source->allocator, &ignored);
    if (!target) return nullptr;
  }
  target->status = source->status;
  target->width_ = source->width_;
  target->level_ = source->level_;
  target->levelTotal = source->levelTotal;
  if (!copyList(target, &target->stretch, source->stretch) ||
      !copyList(target, &target->shrink, source->shrink) ||
      !copyList(target, &target->levels, source->levels)) {
    setEngineError(&target->status, engineErrorCode(3, kJustificationModule, kKindOutOfMemory));
  }
  return target;
}

void JustificationAccumulator::clearOpportunities(JustificationAccumulator* acc) {
  freeList(acc->allocator, acc->stretch);
  freeList(acc->allocator, acc->shrink);
  freeList(acc->allocator, acc->levels);
  acc->level_ = kNoLevel;
  acc->levelTotal = 0;
}

void JustificationAccumulator::addGlyph(JustificationAccumulator* acc, const JustificationRule* rule,
                                        int32_t size) {
  if (!rule) return;
  acc->width_ = saturatingAdd(acc->width_, mul21Dot11(size, rule->natural));
  if (rule->priority != -1) {
    if (rule->priority < acc->level_) {
      acc->level_ = rule->priority;
      acc->levelTotal = 0;
      freeList(acc->allocator, acc->levels);
    }
    if (rule->priority == acc->level_) acc->levelTotal = saturatingAdd(acc->levelTotal, size);
  }
  if (rule->maximum != rule->natural) {
    const int32_t b = orderStart(rule->stretchOrder);
    addToList(acc, &acc->stretch, b, b + 2048,
              mul21Dot11(size, saturatingAdd(rule->maximum, saturatingNegate(rule->natural))));
  }
  if (rule->minimum != rule->natural) {
    const int32_t b = orderStart(rule->shrinkOrder);
    addToList(acc, &acc->shrink, b, b + 2048,
              mul21Dot11(size, saturatingAdd(rule->natural, saturatingNegate(rule->minimum))));
  }
}

void JustificationAccumulator::addWidth(JustificationAccumulator* acc, int32_t amount) {
  acc->width_ = saturatingAdd(acc->width_, amount);
}

int32_t JustificationAccumulator::fitTo(const JustificationAccumulator* acc, int32_t target,
                                        JustificationAdjustment* out) {
  return fit(acc, target, out, false);
}

bool JustificationAccumulator::fits(const JustificationAccumulator* acc, int32_t target) {
  JustificationAdjustment adj;
  return fit(acc, target, &adj, skipsOddOrders(acc)) <= target;
}

int32_t JustificationAccumulator::fitQuality(const JustificationAccumulator* acc, int32_t target,
                                             int32_t* levelOut, int32_t* amountOut) {
  JustificationAdjustment adj;
  const int32_t reached = fit(acc, target, &adj, skipsOddOrders(acc));
  if (reached == target) {
    if (adj.level != kNoLevel) {
      *levelOut = saturatingAdd(adj.level, 1);
      *amountOut = adj.remaining;
    } else {
      *levelOut = 0;
      *amountOut = adj.position < 0 ? (adj.position == kFixedMin ? kFixedMax : -adj.position) : adj.position;
    }
  } else {
    *levelOut = kNoLevel;
    *amountOut = reached < target ? saturatingAdd(target, saturatingNegate(reached)) : kNoLevel;
  }
  return reached;
}

int32_t JustificationAccumulator::spacingFor(const JustificationAdjustment* adj,
                                             const JustificationRule* rule, int32_t size, bool naturalOnly) {
  if (!rule) return 0;
  if (naturalOnly) return mul21Dot11(size, rule->natural);
  int32_t fraction;
  if (adj->position >= 0) {
    const int32_t s = orderStart(rule->stretchOrder);
    if (adj->position <= s) {
      fraction = rule->natural;
    } else if (int64_t{adj->position} < int64_t{s} + 2048) {
      fraction = saturatingAdd(rule->natural,
                               mul21Dot11(saturatingAdd(adj->position, saturatingNegate(s)),
                                          saturatingAdd(rule->maximum, saturatingNegate(rule->natural))));
    } else {
      fraction = rule->maximum;
    }
    int32_t width = mul21Dot11(size, fraction);
    if (rule->priority != -1 && rule->priority == adj->level) {
      width = saturatingAdd(width, fixMulDiv(size, adj->remaining, adj->levelTotal));
    }
    return width;
  }
  const int32_t s = orderStart(rule->shrinkOrder);
  const int64_t depth = -int64_t{adj->position};
  if (depth <= s) {
    fraction = rule->natural;
  } else if (depth < int64_t{s} + 2048) {
    fraction = saturatingAdd(
        rule->natural,
        saturatingNegate(mul21Dot11(static_cast<int32_t>(depth - s),
                                    saturatingAdd(rule->natural, saturatingNegate(rule->minimum)))));
  } else {
    fraction = rule->minimum;
  }
  return mul21Dot11(size, fraction);
}

}  // namespace fontengine
