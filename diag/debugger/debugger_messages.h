// The ids of the debugger connection's messages in both directions and the framing's constants. A frame is a
// u32 payload length, a u32 id and the payload, all little-endian; strings end in one 0 byte.
#pragma once

#include <cstdint>

namespace diag {

// Messages from the player to the debugging tool.
enum class Report : uint32_t {
  MenuState = 0,
  Property = 1,
  Exit = 2,
  ObjectCreated = 3,
  ObjectRemoved = 4,
  Trace = 5,
  RecursionLimit = 7,
  PrototypeLimit = 9,
  Variable = 10,
  VariableDeleted = 11,
  Parameter = 12,
  ObjectPlaced = 13,
  Script = 14,
  BreakpointsWanted = 15,
  Break = 16,
  Continued = 17,
  BreakpointsSet = 19,
  ScriptCount = 20,
  ScriptRemoved = 21,
  BreakpointsRemoved = 22,
  OutOfSync = 23,
  UrlError = 24,
  Paused = 25,
  Version = 26,
  BreakStack = 27,
  VariableRaw = 28,
  Squelch = 29,
  VariableValue = 30,
  Frame = 31,
  Option = 32,
  Watch = 33,
  Swf = 34,
  Swd = 35,
  Exception = 36,
  BreakReason = 40,
  Actions = 41,
  SwfInfo = 42,
  ConstantPool = 43,
  FunctionNames = 45,
  CallResult = 54,
  WatchWide = 55,
  PassAllExceptions = 56,
  OperatorResult = 57,
  PlayerCreated = 58,
  PlayerExit = 59,
  PlayerList = 60,
  ActivePlayer = 61,
  PlayerSwitch = 62,
};

// Messages from the debugging tool to the player.
enum class Command : uint32_t {
  ZoomIn = 0,
  ZoomOut = 1,
  Zoom100 = 2,
  Home = 3,
  SetQuality = 4,
  TogglePlay = 5,
  ToggleLoop = 6,
  Rewind = 7,
  Forward = 8,
  Back = 9,
  Print = 10,
  SetVariable = 11,
  SetProperty = 12,
  Exit = 13,
  SetFocus = 14,
  Continue = 15,
  Suspend = 16,
  SetBreakpoint = 17,
  RemoveBreakpoint = 18,
  RemoveAllBreakpoints = 19,
  StepOver = 20,
  StepInto = 21,
  StepOut = 22,
  ResumeProcessing = 23,
  SetSquelch = 24,
  GetVariable = 25,
  GetFrame = 26,
  GetOption = 27,
  SetOption = 28,
  AddWatch = 29,
  RemoveWatch = 30,
  StepResume = 31,
  GetSwf = 32,
  GetSwd = 33,
  GetVariableWithGetters = 34,
  GetBreakReason = 35,
  GetActions = 36,
  SetActions = 37,
  GetSwfInfo = 38,
  GetConstantPool = 39,
  GetFunctionNames = 40,
  CallFunction = 48,
  AddWatchWide = 49,
  RemoveWatchWide = 50,
  PassAllExceptions = 51,
  EvaluateOperator = 52,
  ListPlayers = 53,
  SelectPlayer = 54,
};

// Framing: the length word and the id precede every payload.
constexpr uint32_t kFrameHeaderSize = 8;
// The width of object ids announced in `ReportVersion`.
constexpr uint8_t kObjectIdWidth = 8;
// The largest payload accepted from the tool. Nothing the tool sends comes near it; a longer length word
// is taken for a broken or hostile stream and closes the connection before anything is allocated.
constexpr uint32_t kMaxReceivedPayload = 16u << 20;
// `ReportObjectPlaced`'s 4-byte id of the global object and its path.
constexpr uint32_t kGlobalObjectId = 0xFFFFFFFEu;
// `CommandGetVariable`'s flags when the tool leaves them out: list members, invoke no getters.
constexpr uint32_t kGetVariableDefaultFlags = 2;
constexpr uint32_t kGetVariableInvokeGetters = 1;

}  // namespace diag
