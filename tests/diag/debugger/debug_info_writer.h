// Writes debug-information files for the tests: the header and records as the player reads them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "diag/debugger/data_recorder.h"

namespace tarro::testing {

class DebugInfoWriter {
 public:
  explicit DebugInfoWriter(uint8_t version = 6) {
    for (char c : {'F', 'W', 'D'}) out_.appendU8(static_cast<uint8_t>(c));
    out_.appendU8(version);
  }
  DebugInfoWriter& script(uint32_t id, uint32_t kind, std::string_view name, std::string_view text) {
    out_.appendU32(0);
    out_.appendU32(id);
    out_.appendU32(kind);
    out_.appendString(name);
    out_.appendString(text);
    return *this;
  }
  DebugInfoWriter& line(uint32_t script, uint32_t line, uint32_t offset) {
    out_.appendU32(1);
    out_.appendU32(script);
    out_.appendU32(line);
    out_.appendU32(offset);
    return *this;
  }
  DebugInfoWriter& breakpoint(uint32_t script, uint32_t line) {
    out_.appendU32(2);
    out_.appendU32((line << 16) | (script & 0xFFFF));
    return *this;
  }
  DebugInfoWriter& identifier(uint8_t fill) {
    out_.appendU32(3);
    for (int i = 0; i < 16; ++i) out_.appendU8(fill);
    return *this;
  }
  DebugInfoWriter& tag(uint32_t tag) {
    out_.appendU32(tag);
    return *this;
  }
  std::vector<uint8_t> bytes() const { return {out_.data(), out_.data() + out_.length()}; }

 private:
  diag::DataRecorder out_;
};

}  // namespace tarro::testing
