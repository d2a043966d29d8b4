// TlmMetricFilter: which dotted metric names the telemetry session sends. The peer's rules (enable or
// disable a name or a name prefix) form a tree of name segments, each with an enabled flag; the deepest node
// along a name's dotted path decides. Until the first rule every metric is enabled (generation 0). The
// cached query keeps one answer per name (case-blind), valid while the generation is unchanged.
#pragma once

#include <cstdint>
#include <cstring>

#include "player/core/util/hash_table.h"

namespace diag {

struct TlmFilterNode {
  char* segment;
  bool enabled;
  TlmFilterNode* next;
  TlmFilterNode* child;
};

class TlmMetricFilter {
 public:
  TlmMetricFilter();
  ~TlmMetricFilter();
  TlmMetricFilter(const TlmMetricFilter&) = delete;
  TlmMetricFilter& operator=(const TlmMetricFilter&) = delete;

  // Applies a rule; true (and one more generation) when it changed anything.
  bool set(const char* name, bool enabled);
  // The cached query.
  bool isEnabled(const char* name) {
    if (name) {
      const RecentAnswer& recent = recent_[recentSlot(name)];
      if (recent.name == name && recent.generation == generation_ && std::strcmp(recent.text, name) == 0)
        return recent.answer;
    }
    return isEnabledByTable(name);
  }
  // The uncached query.
  bool lookup(const char* name) const;
  int32_t generation() const { return generation_; }
  // The bytes the filter occupies, for the session's memory report.
  uint32_t size();

  const TlmFilterNode& root() const { return root_; }
  int32_t cacheEntryCount() const { return cache_.entryCount(); }

 private:
  TlmFilterNode root_;
  // The cache keeps its own copy of each name, so no cached name can dangle.
  coreplayer::StringHashTable cache_{15, coreplayer::StringHashTable::kOwnsKeys};
  // In front of it, the last answers by the address of the caller's text (a metric name written in the
  // program is asked for again and again at one address), each with a copy of the text, which must still
  // be the same for the answer to be used. Names longer than the copy take the cache's way.
  struct RecentAnswer {
    const char* name = nullptr;
    int32_t generation = -1;
    bool answer = false;
    char text[51] = {};
  };
  static constexpr uint32_t kRecentAnswers = 8;
  static uint32_t recentSlot(const char* name) {
    return (reinterpret_cast<uintptr_t>(name) >> 4) % kRecentAnswers;
  }
  bool isEnabledByTable(const char* name);
  RecentAnswer recent_[kRecentAnswers];
  int32_t generation_ = 0;
  int32_t sizedGeneration_ = -1;
  uint32_t treeSize_ = 0;
};

}  // namespace diag
