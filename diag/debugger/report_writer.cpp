// The framing of outgoing messages and the writers of the fixed-field ones.
#include "diag/debugger/report_writer.h"

namespace diag {

OutgoingMessage::OutgoingMessage(DataRecorder& out, Report id) : out_(out), start_(out.length()) {
  out_.appendU32(0);
  out_.appendU32(static_cast<uint32_t>(id));
}

OutgoingMessage::~OutgoingMessage() {
  out_.patchU32(start_, static_cast<uint32_t>(out_.length() - start_) - kFrameHeaderSize);
}

void writeEmptyReport(DataRecorder& out, Report id) {
  OutgoingMessage frame(out, id);
}

void writeTextReport(DataRecorder& out, Report id, std::string_view text) {
  OutgoingMessage frame(out, id);
  out.appendString(text);
}

void writeU32Report(DataRecorder& out, Report id, uint32_t value) {
  OutgoingMessage frame(out, id);
  out.appendU32(value);
}

void writeNamedValueReport(DataRecorder& out, Report id, std::string_view name, std::string_view value) {
  OutgoingMessage frame(out, id);
  out.appendString(name);
  out.appendString(value);
}

void writeMenuState(DataRecorder& out, uint32_t enabled, uint32_t selected) {
  OutgoingMessage frame(out, Report::MenuState);
  out.appendU32(enabled);
  out.appendU32(selected);
}

void writeProperty(DataRecorder& out, uint64_t focus, uint16_t index, std::string_view value) {
  OutgoingMessage frame(out, Report::Property);
  out.appendU64(focus);
  out.appendU16(index);
  out.appendString(value);
}

void writeVersion(DataRecorder& out, uint32_t contentVersion) {
  OutgoingMessage frame(out, Report::Version);
  out.appendU32(contentVersion);
  out.appendU8(kObjectIdWidth);
}

void writeObjectPlaced(DataRecorder& out, uint64_t id, std::string_view path) {
  OutgoingMessage frame(out, Report::ObjectPlaced);
  out.appendU64(id);
  out.appendString(path);
}

void writeGlobalObjectPlaced(DataRecorder& out) {
  OutgoingMessage frame(out, Report::ObjectPlaced);
  out.appendU32(kGlobalObjectId);
  out.appendString("_global");
}

void writeBreakpointsSet(DataRecorder& out, std::span<const uint32_t> narrowLocations, bool wide) {
  OutgoingMessage frame(out, Report::BreakpointsSet);
  out.appendU32(static_cast<uint32_t>(narrowLocations.size()));
  for (uint32_t word : narrowLocations) appendLocation(out, CodeLocation::fromNarrow(word), wide);
}

void writeBreakReason(DataRecorder& out, uint16_t reason, uint16_t movieIndex, uint32_t offset,
                      uint32_t lineStartBefore, uint32_t lineStartAfter) {
  OutgoingMessage frame(out, Report::BreakReason);
  out.appendU16(reason);
  out.appendU16(movieIndex);
  out.appendU32(offset);
  out.appendU32(lineStartBefore);
  out.appendU32(lineStartAfter);
}

void writeActivePlayer(DataRecorder& out, uint32_t playerId, bool active) {
  OutgoingMessage frame(out, Report::ActivePlayer);
  out.appendU32(playerId);
  out.appendU8(active ? 1 : 0);
}

}  // namespace diag
