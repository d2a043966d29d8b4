// Configuration records of the memory manager: HeapConfig for the page heap (and, through the heap, for
// every collector's policy) and CollectorConfig for one collector. Also the parser of collector options
// ("-memlimit=4000", "-load 2.5,10,1.5", ...), which reads administrator configuration text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QZgc {

constexpr int kLoadTableSize = 7;

struct HeapConfig {
  // Fills the defaults and applies QZGC_HEAP_LIMIT and QZGC_HEAP_SOFT_LIMIT from the environment.
  HeapConfig();

  uint64_t initialSize = 512;       // pages the heap grows by at construction
  uint64_t heapLimit = UINT64_MAX;  // hard limit in pages; all ones is none
  uint64_t heapSoftLimit = 0;       // soft limit in pages; 0 is none
  int32_t oomExitCode = 0;          // non-zero: the out-of-memory abort exits the process with it
  bool useVirtualMemory = true;
  bool releaseWholeRegions = false;
  bool commitRunsAtOnce = true;
  bool verbose = false;
  bool decommitEnabled = false;
  bool gcStats = false;
  bool eagerSweep = false;
  // Load factor i applies while the live heap is below loadCutoffs[i] megabytes.
  double loadFactors[kLoadTableSize] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125};
  double loadCutoffs[kLoadTableSize];
  double loadCeiling = 1.15;
  double workShare = 0.25;

  // Applies one environment value as a page count (the environment names above).
  static bool readPageCount(const char* name, const char* text, uint64_t* out);
};

struct CollectorConfig {
  uint32_t initialBudgetPages = 256;
  bool referenceCountingEnabled = true;
  bool fixedMarkSlice = false;
  int32_t mode = 3;  // 1 collection disabled, 2 greedy, 3 incremental
};

// The value text of `option` for the option `name`: `next` when they are equal, the text after the name with
// any run of '=' and ' ' skipped when the option starts with the name, else null.
const char* matchOptionValue(const char* option, const char* name, const char* next);

// True when the option is one of the collector options (even with a bad value, which sets *badValue and
// changes nothing).
bool parseCollectorOptions(HeapConfig& config, const char* option, bool* badValue, const char* next);

}  // namespace QZgc
