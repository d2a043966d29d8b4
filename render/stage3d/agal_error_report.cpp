// Recording and raising the errors of 3D program checks. The texts are made when the error is raised, from
// the recorded integers and the player's constant strings, so a deferred report holds no script objects.
#include "render/stage3d/agal_error_report.h"

#include "player/core/avm/player_avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

namespace {

void finish(AgalErrorReport& report) {
  if (!report.defer) raiseAgalError(report);
}

}  // namespace

void recordAgalError(AgalErrorReport& report, int32_t id, AgalArgumentKind kind, int32_t integer,
                     const char* mnemonic) {
  if (!report.context) return;
  report.errorId = id;
  report.kind = kind;
  report.integer = integer;
  report.text = mnemonic ? mnemonic : "";
  finish(report);
}

void recordErrorWithText(AgalErrorReport& report, int32_t id, const std::string& text) {
  if (!report.context) return;
  report.errorId = id;
  report.kind = AgalArgumentKind::kText;
  report.text = text;
  finish(report);
}

void recordNativeLimitError(AgalErrorReport& report, int32_t id, int32_t limit, int32_t detected,
                            bool fragment) {
  if (!report.context) return;
  report.errorId = id;
  report.kind = AgalArgumentKind::kNativeLimit;
  report.programName = fragment ? kAgalNameFragment : kAgalNameVertex;
  report.integer = limit;
  report.count = detected;
  finish(report);
}

void raiseAgalError(const AgalErrorReport& report) {
  auto* core = static_cast<PlayerAvmCore*>(report.context->core());
  auto name = [&](int32_t index) -> korvex::String* { return index ? core->constantString(index) : nullptr; };
  korvex::String* program = name(report.programName);
  korvex::String* text = core->newStringUTF8Cstr(report.text.c_str());
  korvex::ClassClosure* error = report.context->builtinClass(korvex::kErrorClassIndex);
  switch (report.kind) {
    case AgalArgumentKind::kProgram:
      core->throwErrorWithArgs(error, report.errorId, {program});
    case AgalArgumentKind::kProgramInteger:
      core->throwErrorWithArgs(error, report.errorId, {program, core->intToString(report.integer)});
    case AgalArgumentKind::kProgramOpcodeToken:
      core->throwErrorWithArgs(error, report.errorId, {program, text, core->intToString(report.tokenNumber)});
    case AgalArgumentKind::kText:
      core->throwErrorWithArgs(error, report.errorId, {text});
    case AgalArgumentKind::kOperand:
      core->throwErrorWithArgs(error, report.errorId,
                               {program, name(report.operandName), core->intToString(report.tokenNumber),
                                core->intToString(report.integer)});
    case AgalArgumentKind::kNativeLimit:
      core->throwErrorWithArgs(error, report.errorId,
                               {program, core->intToString(report.integer), core->intToString(report.count)});
    case AgalArgumentKind::kNone:
    case AgalArgumentKind::kNoArgument:
      break;
  }
  core->throwErrorWithArgs(error, report.errorId, {});
}

}  // namespace coreplayer
