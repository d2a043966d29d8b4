// Writing the player's messages to the tool. `OutgoingMessage` writes the length word and id, lets the caller
// append the payload, and fixes the length when it goes out of scope, so no message can carry a length that
// differs from its payload; the functions below write the messages whose fields are fixed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "diag/debugger/data_recorder.h"
#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"

namespace diag {

class OutgoingMessage {
 public:
  OutgoingMessage(DataRecorder& out, Report id);
  ~OutgoingMessage();
  OutgoingMessage(const OutgoingMessage&) = delete;
  OutgoingMessage& operator=(const OutgoingMessage&) = delete;
  DataRecorder& body() { return out_; }

 private:
  DataRecorder& out_;
  int32_t start_;
};

// A message without a payload (`ReportPaused`, `ReportBreakpointsWanted`, `ReportExit`, ...).
void writeEmptyReport(DataRecorder& out, Report id);
// A message whose payload is one string (`ReportTrace`, `ReportUrlError`).
void writeTextReport(DataRecorder& out, Report id, std::string_view text);
// A message whose payload is one u32 (`ReportPlayerCreated`, `ReportPlayerSwitch`, `ReportScriptRemoved`).
void writeU32Report(DataRecorder& out, Report id, uint32_t value);
// A message of two strings (`ReportParameter`, `ReportOption`).
void writeNamedValueReport(DataRecorder& out, Report id, std::string_view name, std::string_view value);

void writeMenuState(DataRecorder& out, uint32_t enabled, uint32_t selected);
void writeProperty(DataRecorder& out, uint64_t focus, uint16_t index, std::string_view value);
void writeVersion(DataRecorder& out, uint32_t contentVersion);
void writeObjectPlaced(DataRecorder& out, uint64_t id, std::string_view path);
// The global object, with its 4-byte id and the path "_global".
void writeGlobalObjectPlaced(DataRecorder& out);
// Breakpoints as stored (narrow words), sent in the current location form.
void writeBreakpointsSet(DataRecorder& out, std::span<const uint32_t> narrowLocations, bool wide);
void writeBreakReason(DataRecorder& out, uint16_t reason, uint16_t movieIndex, uint32_t offset,
                      uint32_t lineStartBefore, uint32_t lineStartAfter);
void writeActivePlayer(DataRecorder& out, uint32_t playerId, bool active);

}  // namespace diag
