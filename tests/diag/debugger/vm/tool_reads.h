// The debugging tool's readings of the script machine debugger's replies, for the in-process tests and the
// end-to-end ones alike: a message's text, a stop's location, the break reason, the pool's load stop, a
// stop's call stack and the variable records of a listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diag/debugger/debugger_messages.h"
#include "diag/debugger/message_reader.h"
#include "diag/debugger/vm/player_vm_debugger.h"
#include "tests/diag/debugger/debugger_client.h"

namespace tarro::testing {

inline uint32_t at(uint32_t script, uint32_t line) {
  return diag::CodeLocation{script, line}.narrow();
}

inline int32_t askBreakReason(DebuggerClient& client) {
  client.send(diag::Command::GetBreakReason);
  auto reply = client.readUntil(diag::Report::BreakReason);
  return reply ? reply->reader().readU16() : -1;
}

// The next stop's location; every frame that sent something is let go on its `ReportPaused`.
inline uint32_t nextStop(DebuggerClient& client, std::vector<DebuggerMessage>* before = nullptr,
                         int timeoutMs = 5000) {
  for (;;) {
    auto m = client.read(timeoutMs);
    if (!m) return 0;
    if (m->is(diag::Report::Break)) return m->reader().readU32();
    if (m->is(diag::Report::Paused)) client.send(diag::Command::ResumeProcessing);
    if (before) before->push_back(std::move(*m));
  }
}

// The script machine's stop when a movie's pool loaded, before its first method runs, with the pool's
// script announced before it.
struct LoadStop {
  uint32_t location = 0;
  int32_t reason = -1;
  int32_t scriptCount = -1;
  uint32_t scriptId = 0;
  std::string scriptName;
};

inline LoadStop loadStop(DebuggerClient& client, int timeoutMs = 5000) {
  LoadStop stop;
  std::vector<DebuggerMessage> before;
  stop.location = nextStop(client, &before, timeoutMs);
  for (const DebuggerMessage& m : before) {
    diag::MessageReader r = m.reader();
    if (m.is(diag::Report::ScriptCount)) stop.scriptCount = int32_t(r.readU32());
    if (m.is(diag::Report::Script)) {
      stop.scriptId = r.readU32();
      r.readU32();
      stop.scriptName = std::string(r.readString());
    }
  }
  stop.reason = askBreakReason(client);
  return stop;
}

// A stop's call stack, newest first, in the narrow or the wide location form.
struct Stack {
  std::vector<diag::CodeLocation> locations;
  std::vector<std::string> names;
};

inline Stack breakStack(DebuggerClient& client, int timeoutMs = 5000, bool wide = false) {
  Stack stack;
  std::optional<DebuggerMessage> m = client.readUntil(diag::Report::BreakStack, timeoutMs);
  if (!m) return stack;
  diag::MessageReader r = m->reader();
  diag::readLocation(r, wide);
  for (uint32_t n = r.readU32(); n > 0 && !r.atEnd(); n--) {
    stack.locations.push_back(diag::readLocation(r, wide));
    r.readU64();
    stack.names.emplace_back(r.readString());
  }
  return stack;
}

// One variable record as the tool reads it.
struct Record {
  uint64_t parent = 0;
  std::string name;
  uint16_t type = 0;
  uint32_t flags = 0;
  std::string text;  // numbers, strings, and an object's or namespace's type text
  uint64_t id = 0;
  bool function = false;
};

inline std::vector<Record> recordsOf(diag::MessageReader& r) {
  std::vector<Record> out;
  while (!r.atEnd()) {
    Record v;
    v.parent = r.readU64();
    v.name = std::string(r.readString());
    v.type = r.readU16();
    v.flags = r.readU32();
    switch (v.type) {
      case diag::kNumberType:
      case diag::kStringType:
        v.text = std::string(r.readString());
        break;
      case diag::kBooleanType:
        v.text = r.readU8() ? "true" : "false";
        break;
      case diag::kObjectType:
      case diag::kNamespaceType:
        v.id = r.readU64();
        r.readU32();
        v.function = r.readU16() != 0;
        r.readU16();
        v.text = std::string(r.readString());
        break;
      default:
        break;
    }
    out.push_back(std::move(v));
  }
  return out;
}

inline const Record* named(const std::vector<Record>& records, const std::string& name) {
  for (const Record& r : records)
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace tarro::testing
