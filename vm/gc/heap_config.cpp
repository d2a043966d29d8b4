// HeapConfig defaults, the environment limits and the collector-option parser.
#include "vm/gc/heap_config.h"

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "vm/gc/platform.h"

namespace QZgc {

namespace {

// A whole text of decimal digits with a value above zero; anything else is not a page count.
bool parsePositiveCount(const char* text, uint64_t* out) {
  if (!text || *text < '0' || *text > '9') return false;
  uint64_t value = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    unsigned digit = unsigned(*p - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value == 0) return false;
  *out = value;
  return true;
}

// One number read like "%lf%n": leading spaces, then as much as strtod takes. False when nothing was read.
bool readDouble(const char*& p, double* out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(p, &end);
  if (end == p) return false;
  *out = v;
  p = end;
  return true;
}

// Validates a "-load" value and fills the factors and cutoffs it gives; false for a bad value.
bool parseLoadTable(const char* text, double* factors, double* cutoffs, int* n) {
  const char* p = text;
  int count = 0;
  for (;;) {
    if (count == kLoadTableSize) return false;
    const char* q = p;
    double load, cutoff;
    if (readDouble(q, &load) && *q == ',') {
      const char* r = q + 1;
      if (readDouble(r, &cutoff)) {
        if (!(load > 1) || !(cutoff >= 0)) return false;
        factors[count] = load;
        cutoffs[count] = cutoff;
        count++;
        if (*r == '\0') break;
        if (*r != ',') return false;
        p = r + 1;
        continue;
      }
    }
    // Not a pair: only a single factor that ends the value is left.
    q = p;
    if (!readDouble(q, &load) || *q != '\0' || !(load > 1)) return false;
    factors[count] = load;
    cutoffs[count] = DBL_MAX;
    count++;
    break;
  }
  cutoffs[count - 1] = DBL_MAX;
  *n = count;
  return true;
}

bool readWholeDouble(const char* text, double* out) {
  const char* p = text;
  return readDouble(p, out) && *p == '\0';
}

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool HeapConfig::readPageCount(const char* name, const char* text, uint64_t* out) {
  if (!text) return false;
  if (parsePositiveCount(text, out)) return true;
  logLineShort("[mem] ignoring %s: not a positive page count\n", name);
  return false;
}

HeapConfig::HeapConfig() {
  const double cutoffs[kLoadTableSize] = {10, 25, 50, 75, 150, 300, DBL_MAX};
  for (int i = 0; i < kLoadTableSize; i++) loadCutoffs[i] = cutoffs[i];
  uint64_t pages;
  if (readPageCount("QZGC_HEAP_LIMIT", std::getenv("QZGC_HEAP_LIMIT"), &pages)) heapLimit = pages;
  if (readPageCount("QZGC_HEAP_SOFT_LIMIT", std::getenv("QZGC_HEAP_SOFT_LIMIT"), &pages))
    heapSoftLimit = pages;
}

const char* matchOptionValue(const char* option, const char* name, const char* next) {
  size_t n = std::strlen(name);
  if (std::strcmp(option, name) == 0) return next;
  if (std::strlen(option) > n && std::strncmp(option, name, n) == 0) {
    const char* p = option + n;
    while (*p == '=' || *p == ' ') p++;
    return p;
  }
  return nullptr;
}

bool parseCollectorOptions(HeapConfig& config, const char* option, bool* badValue, const char* next) {
  if (!option) return false;
  if (std::strcmp(option, "-memstats") == 0) {
    config.gcStats = true;
    return true;
  }
  if (std::strcmp(option, "-memstats-verbose") == 0) {
    config.gcStats = true;
    config.verbose = true;
    return true;
  }
  if (startsWith(option, "-memlimit")) {
    uint64_t pages;
    // A zero or non-numeric limit would keep the heap from growing at all: refuse it as a bad value.
    if (parsePositiveCount(matchOptionValue(option, "-memlimit", next), &pages))
      config.heapLimit = pages;
    else
      *badValue = true;
    return true;
  }
  if (std::strcmp(option, "-eagersweep") == 0) {
    config.eagerSweep = true;
    return true;
  }
  if (startsWith(option, "-load") && !startsWith(option, "-loadCeiling")) {
    const char* value = matchOptionValue(option, "-load", next);
    double factors[kLoadTableSize], cutoffs[kLoadTableSize];
    int n = 0;
    if (!value || !parseLoadTable(value, factors, cutoffs, &n)) {
      *badValue = true;
      return true;
    }
    for (int i = 0; i < n; i++) {
      config.loadFactors[i] = factors[i];
      config.loadCutoffs[i] = cutoffs[i];
    }
    return true;
  }
  if (startsWith(option, "-loadCeiling")) {
    const char* value = matchOptionValue(option, "-loadCeiling", next);
    double v;
    if (value && readWholeDouble(value, &v) && v >= 1)
      config.loadCeiling = v;
    else
      *badValue = true;
    return true;
  }
  if (startsWith(option, "-gcwork")) {
    const char* value = matchOptionValue(option, "-gcwork", next);
    double v;
    if (value && readWholeDouble(value, &v) && v > 0 && v <= 1)
      config.workShare = v;
    else
      *badValue = true;
    return true;
  }
  return false;
}

}  // namespace QZgc
