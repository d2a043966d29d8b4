// Writes debug-information files for the tests: the header and records as the player reads them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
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
  // The register names of the function whose code starts at offset: (register, name) pairs.
  DebugInfoWriter& registers(uint32_t offset,
                             std::initializer_list<std::pair<uint8_t, std::string_view>> names) {
    out_.appendU32(5);
    out_.appendU32(offset);
    out_.appendU8(static_cast<uint8_t>(names.size()));
    for (const auto& [number, name] : names) {
      out_.appendU8(number);
      out_.appendString(name);
    }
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
