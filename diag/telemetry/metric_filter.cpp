// The metric filter's rule tree: building the nodes of a name, matching a node against a name, lookup, and
// setting a rule with the collapse of subtrees that no longer say anything their parent does not.
#include "diag/telemetry/metric_filter.h"

#include <cstring>

#include "diag/telemetry/tlm_alloc.h"

namespace diag {

namespace {

enum class FilterMatch { kNone, kPrefix, kExact };

TlmFilterNode* newFilterNode(const char* segment, size_t length, bool enabled) {
  return tlmNew<TlmFilterNode>(
      TlmFilterNode{coreplayer::duplicateBytes(segment, length), enabled, nullptr, nullptr});
}

void deleteFilterNodes(TlmFilterNode* node) {
  while (node) {
    TlmFilterNode* next = node->next;
    deleteFilterNodes(node->child);
    tlmFree(node->segment);
    tlmDelete(node);
    node = next;
  }
}

// The nodes of `text` below a node whose flag is `inherited`: every segment but the last takes the
// inherited flag, the last the rule's; a final ".*" or "." adds nothing.
TlmFilterNode* buildFilterNodes(const char* text, bool enabled, bool inherited) {
  const char* dot = std::strchr(text, '.');
  if (dot && dot[1] != 0 && dot[1] != '*') {
    TlmFilterNode* node = newFilterNode(text, static_cast<size_t>(dot - text), inherited);
    node->child = buildFilterNodes(dot + 1, enabled, inherited);
    return node;
  }
  return newFilterNode(text, dot ? static_cast<size_t>(dot - text) : std::strlen(text), enabled);
}

bool isFilterRoot(const TlmFilterNode* node) {
  return node->segment[0] == '*';
}

FilterMatch matchFilterNode(const TlmFilterNode* node, const char* name) {
  size_t length = std::strlen(name);
  if (length > 0 && name[length - 1] == '*') {
    length--;
    if (length > 0 && name[length - 1] == '.') length--;
  } else if (length > 0 && name[length - 1] == '.') {
    length--;
  }
  if (isFilterRoot(node)) return name[0] == '*' ? FilterMatch::kExact : FilterMatch::kPrefix;
  size_t l = std::strlen(node->segment);
  if (length < l || std::memcmp(node->segment, name, l) != 0) return FilterMatch::kNone;
  if (length == l) return FilterMatch::kExact;
  return name[l] == '.' ? FilterMatch::kPrefix : FilterMatch::kNone;
}

const char* restOfName(const TlmFilterNode* node, const char* name) {
  return isFilterRoot(node) ? name : name + std::strlen(node->segment) + 1;
}

// 1 enabled, 0 disabled, -1 no answer at this level.
int lookupFilterNodes(const TlmFilterNode* node, const char* name) {
  for (; node; node = node->next) {
    FilterMatch match = matchFilterNode(node, name);
    if (match == FilterMatch::kExact) return node->enabled;
    if (match == FilterMatch::kPrefix) {
      if (node->child) {
        int answer = lookupFilterNodes(node->child, restOfName(node, name));
        if (answer >= 0) return answer;
      }
      return node->enabled;
    }
  }
  return -1;
}

struct FilterSetResult {
  bool handled = false;
  bool collapse = false;
  bool changed = false;
};

FilterSetResult setFilterNodes(TlmFilterNode* node, const char* name, bool enabled) {
  FilterSetResult result;
  for (; node; node = node->next) {
    FilterMatch match = matchFilterNode(node, name);
    if (match == FilterMatch::kNone) continue;
    result.handled = true;
    if (match == FilterMatch::kExact) {
      bool hadChildren = node->child != nullptr;
      deleteFilterNodes(node->child);
      node->child = nullptr;
      result.changed = node->enabled != enabled;
      result.collapse = result.changed || hadChildren;
      node->enabled = enabled;
      return result;
    }
    const char* rest = restOfName(node, name);
    FilterSetResult below;
    if (node->child) below = setFilterNodes(node->child, rest, enabled);
    result.changed = below.changed;
    if (!below.handled) {
      TlmFilterNode* built = buildFilterNodes(rest, enabled, node->enabled);
      built->next = node->child;
      node->child = built;
      result.changed = true;
    }
    if (below.collapse) {
      bool plain = true;
      for (TlmFilterNode* c = node->child; c; c = c->next) plain &= c->enabled == node->enabled && !c->child;
      if (plain) {
        deleteFilterNodes(node->child);
        node->child = nullptr;
        result.collapse = true;
      }
    }
    return result;
  }
  return result;
}

uint32_t filterTreeSize(const TlmFilterNode* node) {
  uint32_t size = 0;
  for (; node; node = node->next) {
    size += static_cast<uint32_t>(sizeof(TlmFilterNode) + std::strlen(node->segment)) +
            filterTreeSize(node->child);
  }
  return size;
}

uint64_t packFilterAnswer(bool answer, int32_t generation) {
  return uint64_t{answer} << 32 | static_cast<uint32_t>(generation);
}

}  // namespace

TlmMetricFilter::TlmMetricFilter() : root_{coreplayer::duplicateString("*"), true, nullptr, nullptr} {}

TlmMetricFilter::~TlmMetricFilter() {
  deleteFilterNodes(root_.child);
  tlmFree(root_.segment);
}

bool TlmMetricFilter::set(const char* name, bool enabled) {
  if (!name) return false;
  FilterSetResult result = setFilterNodes(&root_, name, enabled);
  if (result.changed) generation_++;
  return result.changed;
}

bool TlmMetricFilter::lookup(const char* name) const {
  if (!name) return root_.enabled;
  return lookupFilterNodes(&root_, name) != 0;
}

bool TlmMetricFilter::isEnabledByTable(const char* name) {
  if (!name) return root_.enabled;
  RecentAnswer& recent = recent_[recentSlot(name)];
  bool answer;
  uintptr_t record = 0;
  if (cache_.lookupString(name, &record) &&
      static_cast<int32_t>(static_cast<uint32_t>(record)) == generation_) {
    answer = (record >> 32) != 0;
  } else {
    answer = lookup(name);
    cache_.insertString(coreplayer::duplicateString(name),
                        static_cast<uintptr_t>(packFilterAnswer(answer, generation_)));
  }
  const size_t length = std::strlen(name);
  if (length < sizeof recent.text) {
    recent.name = name;
    recent.generation = generation_;
    recent.answer = answer;
    std::memcpy(recent.text, name, length + 1);
  }
  return answer;
}

uint32_t TlmMetricFilter::size() {
  if (sizedGeneration_ != generation_) {
    treeSize_ = filterTreeSize(&root_);
    sizedGeneration_ = generation_;
  }
  return treeSize_ + 8 * static_cast<uint32_t>(cache_.bucketCount()) + static_cast<uint32_t>(sizeof(*this));
}

}  // namespace diag
