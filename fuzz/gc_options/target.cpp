// Fuzzes the collector-option parser with administrator configuration text: the input is an option and an
// optional next argument separated by a NUL byte. Whatever the text, the parser must not read out of bounds
// and must leave the configuration within its documented ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vm/gc/heap_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string option = input.substr(0, split);
  std::string next = split == std::string::npos ? std::string() : input.substr(split + 1);
  next = next.substr(0, next.find('\0'));
  QZgc::HeapConfig config;
  bool bad = false;
  QZgc::parseCollectorOptions(config, option.c_str(), &bad,
                              split == std::string::npos ? nullptr : next.c_str());
  for (int i = 0; i < QZgc::kLoadTableSize; i++) {
    if (!(config.loadFactors[i] > 1) || !(config.loadCutoffs[i] >= 0)) std::abort();
  }
  if (!(config.workShare > 0 && config.workShare <= 1) || !(config.loadCeiling >= 1) || config.heapLimit == 0)
    std::abort();
  return 0;
}
