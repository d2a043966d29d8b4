// A frame of legacy code as a test drives it (no legacy code runs on this platform): its outer frame, offset
// and function name for the call stack, the id of its "this", and what the tool's frame listing reads (its
// activation object, none for the global scope; its registers, arguments and parameter registers).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "legacy/object/script_atom.h"
#include "player/movie/timeline/movie_debug_tables.h"

namespace tarro::testing {

struct DrivenFrame : coreplayer::DebugFrameView {
  DrivenFrame() = default;
  DrivenFrame(const DrivenFrame* outerFrame, int32_t offset, std::string function)
      : up(outerFrame), at(offset), name(std::move(function)) {}
  const DebugFrameView* outer() const override { return up; }
  int32_t offset() const override { return at; }
  bool scriptFunction(std::string* n, std::string* c, std::string* a) const override {
    if (name.empty()) return false;
    *n = name;
    c->clear();
    a->clear();
    return true;
  }
  int64_t thisObjectId(const coreplayer::DebugFunctionRecord*) const override { return thisId; }
  coreplayer::ScriptObject* activation() const override { return locals; }
  uint32_t registerCount() const override { return static_cast<uint32_t>(registers.size()); }
  coreplayer::ScriptAtom registerValue(uint32_t n) const override {
    return n < registers.size() ? registers[n] : coreplayer::kUndefinedValue;
  }
  uint32_t argumentCount() const override { return argc; }
  std::vector<uint8_t> parameterRegisters() const override { return parameters; }

  const DrivenFrame* up = nullptr;
  int32_t at = -1;
  std::string name;
  int64_t thisId = -1;
  coreplayer::ScriptObject* locals = nullptr;
  std::vector<coreplayer::ScriptAtom> registers;
  uint32_t argc = 0;
  std::vector<uint8_t> parameters;
};

}  // namespace tarro::testing
