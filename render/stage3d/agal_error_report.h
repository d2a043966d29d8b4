// The error record of every 3D program check: which error, with which arguments, raised at once as a script
// Error or kept (the defer flag) for the caller to raise once it has cleaned up. Without a script context a
// failure is neither recorded nor raised; the check only answers 0.
#pragma once

#include <cstdint>
#include <string>

namespace korvex {
class Toplevel;
}

namespace coreplayer {

// Which texts fill the message's placeholders.
enum class AgalArgumentKind : uint8_t {
  kNone = 0,
  kProgram = 1,             // %1 program name
  kProgramInteger = 2,      // %1 program name, %2 integer
  kProgramOpcodeToken = 3,  // %1 program name, %2 opcode mnemonic, %3 token number
  kNoArgument = 4,          //
  kText = 5,                // %1 text
  kOperand = 6,             // %1 program name, %2 operand name, %3 token number, %4 integer
  kNativeLimit = 7,         // %1 program name by shader flag, %2 limit, %3 detected count
};

// The player's constant-string entries that name programs and operands.
enum AgalName : int32_t {
  kAgalNameNone = 0,
  kAgalNameFragment = 417,
  kAgalNameVertex = 418,
  kAgalNameSource1 = 419,
  kAgalNameSource2 = 420,
  kAgalNameDestination = 421,
};

struct AgalErrorReport {
  // The toplevel whose Error class is raised; none: failures are silent.
  korvex::Toplevel* context = nullptr;
  int32_t programName = kAgalNameNone;
  int32_t operandName = kAgalNameNone;
  int32_t tokenNumber = 0;  // 1-based
  bool defer = false;

  // The recorded failure.
  AgalArgumentKind kind = AgalArgumentKind::kNone;
  int32_t errorId = 0;
  int32_t integer = 0;  // %2 (kinds 2, 7) or %4 (kind 6)
  int32_t count = 0;    // %3 of kind 7
  std::string text;     // the opcode mnemonic (kind 3) or the text (kind 5)

  bool failed() const { return errorId != 0; }
};

// Records a failure of the given kind and raises it unless deferred; nothing without a script context.
// `mnemonic` is the opcode text of kind 3.
void recordAgalError(AgalErrorReport& report, int32_t id, AgalArgumentKind kind, int32_t integer = 0,
                     const char* mnemonic = nullptr);
void recordErrorWithText(AgalErrorReport& report, int32_t id, const std::string& text);
void recordNativeLimitError(AgalErrorReport& report, int32_t id, int32_t limit, int32_t detected,
                            bool fragment);

// Throws the toplevel's Error class with the recorded id and texts (the player's message table).
[[noreturn]] void raiseAgalError(const AgalErrorReport& report);

}  // namespace coreplayer
