// A frame of the stopped legacy code as the tool sees it: the frame's activation object, then its members
// with the function's named registers and the argument count woven in where the parameters are, then the
// parameter registers. The chain is the one the stop was reported with; past its end the reply is one word
// with all bits set.
#include <string>
#include <vector>

#include "diag/debugger/legacy/growable_bit_set.h"
#include "diag/debugger/player_debugger.h"
#include "legacy/object/script_object.h"
#include "legacy/object/slot_table.h"
#include "player/core/player/core_player.h"
#include "player/movie/timeline/script_player.h"

namespace diag {

void PlayerDebugger::writeLegacyFrame(uint32_t depth) {
  OutgoingMessage reply(out_, Report::Frame);
  const coreplayer::DebugFrameView* frame = stopFrames_;
  for (uint32_t i = 0; frame && i < depth; ++i) frame = frame->outer();
  coreplayer::ScriptObject* global = player_ ? player_->getGlobalObject(false) : nullptr;
  // A frame outside functions runs in the global scope.
  coreplayer::ScriptObject* activation = frame ? frame->activation() : nullptr;
  if (frame && !activation) activation = global;
  if (!activation) {
    out_.appendU32(0xFFFFFFFFu);
    return;
  }
  const uint64_t id = rememberObject(activation);
  out_.appendU32(depth);
  out_.appendU32(0);
  writeLegacyVariable(id, "frame", 0, coreplayer::objectAtom(activation));

  // The register names of the function at the frame's offset (the stop's own offset for the innermost).
  int32_t offset = depth == 0 && stopOffset_ >= 0 ? stopOffset_ : frame->offset();
  coreplayer::ScriptPlayer* movie = stoppedMovie();
  const coreplayer::DebugFunctionRecord* function =
      movie && offset >= 0 ? movie->debug.findDebugFunction(offset) : nullptr;
  static const std::vector<std::string> kNoNames;
  const std::vector<std::string>& names = function ? function->registerNames : kNoNames;
  GrowableBitSet parameters;
  uint32_t parameterCount = 0;
  for (uint8_t reg : frame->parameterRegisters()) {
    if (reg == 255) continue;
    parameters.add(reg);
    parameterCount++;
  }
  auto isParameterName = [&](std::string_view name) {
    for (uint32_t reg = 0; reg < names.size(); ++reg)
      if (parameters.contains(reg) && !names[reg].empty() && names[reg] == name) return true;
    return false;
  };
  const uint32_t registerCount = frame->registerCount();
  auto writeRegisters = [&](bool ofParameters) {
    for (uint32_t reg = 0; reg < names.size() && reg < registerCount; ++reg)
      if (!names[reg].empty() && parameters.contains(reg) == ofParameters)
        writeLegacyVariable(id, names[reg], 0, frame->registerValue(reg));
  };

  if (activation != global) {
    // The other registers and "$arguments" go once: where "arguments" is, or before the first parameter
    // met ahead of it, or after the members.
    bool listed = false;
    bool argumentsSeen = false;
    auto listRegisters = [&](uint32_t count, uint32_t flags) {
      writeRegisters(false);
      writeLegacyVariable(id, "$arguments", flags, coreplayer::intAtom(static_cast<int32_t>(count)));
      listed = true;
    };
    coreplayer::PropertyIterator it;
    coreplayer::ScriptObject::initPropertyIterator(it, activation, false);
    while (coreplayer::PropertyEntry* slot = coreplayer::ScriptObject::nextProperty(it)) {
      const uint32_t flags = slot->attributes();
      const std::string name = legacyValueText(coreplayer::ScriptObject::propertyNameAtom(slot));
      if (name == "arguments") {
        argumentsSeen = true;
        if (!listed) listRegisters(frame->argumentCount(), flags);
        continue;
      }
      if (!argumentsSeen && !listed && isParameterName(name)) listRegisters(parameterCount, 0);
      // A member that does not enumerate is listed only on request.
      if ((flags & 1) && !enumerateOverride_) continue;
      writeLegacyVariable(id, name, flags, slot->value);
    }
    if (!listed) listRegisters(parameterCount, 0);
  }
  writeRegisters(true);
}

}  // namespace diag
