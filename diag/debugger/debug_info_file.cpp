#include "diag/debugger/debug_info_file.h"

#include <string>

#include "diag/debugger/message_reader.h"

namespace diag {

namespace {

enum Tag : uint32_t {
  kScript = 0,
  kLineOffset = 1,
  kBreakpoint = 2,
  kIdentifier = 3,
  kEnd = 4,
  kRegisterNames = 5,
};

}  // namespace

bool hasDebugInfoHeader(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 'F' && bytes[1] == 'W' && bytes[2] == 'D' &&
         bytes[3] >= kDebugInfoMinVersion;
}

DebugInfoContents readDebugInfo(std::span<const uint8_t> bytes, coreplayer::ScriptPlayer* movie,
                                coreplayer::MovieDebugTables& tables, coreplayer::MovieDebugAgent* agent) {
  using coreplayer::MovieDebugTables;
  DebugInfoContents found;
  if (bytes.size() <= 4) return found;
  MessageReader in(bytes.subspan(4));
  // Every record is read whole before it is used, so a record cut short is dropped and ends the read.
  while (!in.atEnd()) {
    uint32_t tag = in.readU32();
    switch (tag) {
      case kScript: {
        uint32_t fileId = in.readU32();
        uint32_t kind = in.readU32();
        std::string name(in.readString());
        std::string text(in.readString());
        if (in.failed()) return found;
        int32_t number = tables.debugFileNumber(agent, static_cast<int32_t>(fileId));
        if (tables.findDebugFile(number)) break;
        tables.addDebugFile({number, static_cast<int32_t>(fileId), std::move(name), std::move(text),
                             static_cast<int32_t>(kind)});
        found.scripts.push_back(number);
        break;
      }
      case kLineOffset: {
        uint32_t fileId = in.readU32();
        uint32_t line = in.readU32();
        uint32_t offset = in.readU32();
        if (in.failed()) return found;
        // Lines are kept under the player's script id, the id the tool's locations carry.
        int32_t number = tables.debugFileNumber(agent, static_cast<int32_t>(fileId));
        tables.addDebugLine(number, static_cast<int32_t>(line), static_cast<int32_t>(offset));
        found.lineEntries++;
        break;
      }
      case kBreakpoint: {
        CodeLocation at = CodeLocation::fromNarrow(in.readU32());
        if (in.failed()) return found;
        int32_t number = tables.debugFileNumber(agent, static_cast<int32_t>(at.script));
        int32_t key = MovieDebugTables::lineKey(number, static_cast<int32_t>(at.line));
        tables.setBreakpoint(movie, agent, key, number, static_cast<int32_t>(at.line));
        break;
      }
      case kIdentifier: {
        uint8_t id[16];
        for (uint8_t& b : id) b = in.readU8();
        if (in.failed()) return found;
        tables.setDebugInfoId(movie, agent, id);
        break;
      }
      case kRegisterNames: {
        uint32_t offset = in.readU32();
        uint8_t count = in.readU8();
        coreplayer::DebugFunctionRecord record;
        for (int i = 0; i < count; ++i) {
          uint8_t number = in.readU8();
          std::string_view name = in.readString();
          if (record.registerNames.size() <= number) record.registerNames.resize(size_t{number} + 1);
          record.registerNames[number] = std::string(name);
        }
        if (in.failed()) return found;
        tables.addDebugFunction(static_cast<int32_t>(offset), std::move(record));
        break;
      }
      default:  // kEnd and every tag above the register names
        return found;
    }
  }
  return found;
}

}  // namespace diag
