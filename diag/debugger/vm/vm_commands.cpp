// The tool's inspection commands while the script machine's debugger holds the player at a stop: decoded
// here and answered by the VM debugger. Malformed payloads read as zeros and empty strings.
#include <string>
#include <vector>

#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "diag/debugger/vm/player_vm_debugger.h"

namespace diag {

namespace {

// Each argument of a call takes at least its two string terminators.
constexpr size_t kArgumentMinBytes = 2;
constexpr uint32_t kMaxCallArguments = (1u << 28) - 1;

}  // namespace

bool PlayerDebugger::vmCommand(Command id, MessageReader& in) {
  PlayerVmDebugger* vm = vmDebugger();
  if (!vm || !vm->inStop()) return false;
  switch (id) {
    case Command::GetVariable:
    case Command::GetVariableWithGetters: {
      const uint64_t parent = in.readU64();
      const std::string name(in.readString());
      uint32_t flags = in.atEnd() ? kGetVariableDefaultFlags : in.readU32();
      if (id == Command::GetVariableWithGetters) flags |= kGetVariableInvokeGetters;
      OutgoingMessage reply(out_, Report::VariableValue);
      vm->getVariable(out_, parent, name, flags);
      return true;
    }
    case Command::SetVariable: {
      const uint64_t parent = in.readU64();
      const std::string name(in.readString());
      const std::string type(in.readString());
      const std::string text(in.readString());
      const coreplayer::ScriptAtom value = parseValue(text, type);
      vm->setVariable(parent, name, vm->decodeValue({type, text}));
      reportVariable(parent, name, value, 0);
      return true;
    }
    case Command::GetFrame: {
      const uint32_t depth = in.readU32();
      OutgoingMessage reply(out_, Report::Frame);
      vm->getFrame(out_, depth > INT32_MAX ? -1 : int32_t(depth));
      return true;
    }
    case Command::AddWatch:
    case Command::RemoveWatch:
    case Command::AddWatchWide:
    case Command::RemoveWatchWide: {
      const bool wide = id == Command::AddWatchWide || id == Command::RemoveWatchWide;
      const bool adding = id == Command::AddWatch || id == Command::AddWatchWide;
      const uint64_t object = wide ? in.readU64() : in.readU16();
      const std::string name(in.readString());
      const uint16_t kind = adding ? in.readU16() : 0;
      const uint16_t tag = adding ? in.readU16() : 0;
      const PlayerVmDebugger::WatchAnswer answer = vm->setWatch(object, name, kind, tag);
      OutgoingMessage reply(out_, wide ? Report::WatchWide : Report::Watch);
      out_.appendU16(answer.ok ? 1 : 0);
      out_.appendU16(answer.previousKind);
      out_.appendU16(answer.previousTag);
      out_.appendU16(kind);
      out_.appendU16(tag);
      if (wide)
        out_.appendU64(object);
      else
        out_.appendU16(static_cast<uint16_t>(object));
      out_.appendString(name);
      return true;
    }
    case Command::CallFunction: {
      const bool construct = in.readU32() != 0;
      const uint32_t depth = in.readU32();
      const std::string selfType(in.readString());
      const std::string selfValue(in.readString());
      const std::string function(in.readString());
      const uint32_t count = in.readU32();
      OutgoingMessage reply(out_, Report::CallResult);
      // A count the payload cannot hold is refused before anything runs: the listing stays empty.
      if (count > kMaxCallArguments || count > in.rest().size() / kArgumentMinBytes) return true;
      std::vector<std::string> texts;
      texts.reserve(size_t(count) * 2);
      for (uint32_t i = 0; i < count; i++) {
        texts.emplace_back(in.readString());
        texts.emplace_back(in.readString());
      }
      std::vector<PlayerVmDebugger::ValueText> arguments;
      arguments.reserve(count);
      for (uint32_t i = 0; i < count; i++) arguments.push_back({texts[2 * i], texts[2 * i + 1]});
      vm->callFunction(out_, depth > INT32_MAX ? -1 : int32_t(depth), {selfType, selfValue}, function,
                       arguments, construct);
      return true;
    }
    case Command::EvaluateOperator: {
      const uint32_t request = in.readU32();
      const uint8_t op = in.readU8();
      const std::string leftType(in.readString());
      const std::string leftValue(in.readString());
      const std::string rightType(in.readString());
      const std::string rightValue(in.readString());
      OutgoingMessage reply(out_, Report::OperatorResult);
      out_.appendU32(request);
      vm->evaluateOperator(out_, op, {leftType, leftValue}, {rightType, rightValue});
      return true;
    }
    default:
      return false;
  }
}

}  // namespace diag
