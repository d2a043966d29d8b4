// The justification accumulator: while the line composer adds clusters to a line, it gathers their natural
// width, the shrink and stretch each offers by order of use, and the unlimited stretch of the lowest priority
// level; it answers whether a width can be reached, computes the adjustment that reaches it and each glyph's
// width under that adjustment. Amounts are layout units (1/2048 pixel); rule values are fractions of a size
// (2048 the whole size); order k covers positions k × 2048 to (k + 1) × 2048. The rules come from the
// composition client.
#pragma once

#include <cstdint>

#include "text/engine/fontengine/core/engine_allocator.h"
#include "text/engine/fontengine/core/engine_error.h"

namespace fontengine {

constexpr int32_t kNoLevel = 0x7FFFFFFF;

struct JustificationRule {
  int32_t shrinkOrder;
  int32_t minimum;
  int32_t natural;
  int32_t maximum;
  int32_t stretchOrder;
  int32_t priority;  // the level of unlimited stretch, −1 for none; lower levels are used first
};

// A span of order positions and the amount available over it, spread evenly.
struct OrderNode {
  int32_t length;
  int32_t amount;
  OrderNode* next;
};

struct JustificationAdjustment {
  EngineAllocator* allocator;
  int32_t position;  // negative: depth of shrinking; positive: depth of stretching
  int32_t level;     // the level that takes the rest of the stretch, kNoLevel when none
  int32_t remaining;
  int32_t perSize;
  int32_t levelTotal;
};

struct JustificationAccumulator {
  EngineAllocator* allocator;
  EngineError status;
  int32_t width_;
  OrderNode* stretch;
  OrderNode* shrink;
  int32_t level_;
  OrderNode* levels;  // per-level weights: never filled here, copied and freed with the others
  int32_t levelTotal;

  static JustificationAccumulator* create(EngineAllocator* allocator, EngineError* status);
  static void destroy(JustificationAccumulator* accumulator);
  static JustificationAccumulator* clone(const JustificationAccumulator* accumulator);
  // Makes target equal to source reusing target's nodes; a null target gets a clone (returned).
  static JustificationAccumulator* copyFrom(JustificationAccumulator* target,
                                            const JustificationAccumulator* source);
  static void clearOpportunities(JustificationAccumulator* accumulator);
  static void addGlyph(JustificationAccumulator* accumulator, const JustificationRule* rule, int32_t size);
  static void addWidth(JustificationAccumulator* accumulator, int32_t amount);
  static int32_t width(const JustificationAccumulator* accumulator) { return accumulator->width_; }
  static int32_t level(const JustificationAccumulator* accumulator) { return accumulator->level_; }
  // The width reached toward target.
  static int32_t fitTo(const JustificationAccumulator* accumulator, int32_t target,
                       JustificationAdjustment* out);
  static bool fits(const JustificationAccumulator* accumulator, int32_t target);
  // The width reached, with the rating of the fit: (0, depth) without priority stretch, (level + 1, rest)
  // with it, (kNoLevel, shortfall) when too narrow and (kNoLevel, kNoLevel) when too wide.
  static int32_t fitQuality(const JustificationAccumulator* accumulator, int32_t target, int32_t* levelOut,
                            int32_t* amountOut);
  static int32_t spacingFor(const JustificationAdjustment* adjustment, const JustificationRule* rule,
                            int32_t size, bool naturalOnly);
};

}  // namespace fontengine
