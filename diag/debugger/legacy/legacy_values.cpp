// The player debugger's side of legacy content values: the tool's value texts made into values, the
// spontaneous variable reports with their squelch rule, and the watch replies. Object identities go out
// masked (the agent's key); only objects the debugger announced may be named back.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "diag/debugger/player_debugger.h"
#include "diag/debugger/report_writer.h"
#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"
#include "player/core/util/c_string.h"
#include "player/core/util/vexil_string16.h"
#include "vm/gc/fixed_malloc.h"

namespace diag {

namespace {

using coreplayer::ScriptAtom;

bool sameText(std::string_view a, const char* b) {
  return coreplayer::equalsNoCase(std::string(a).c_str(), b);
}

// The whole text as a number; NaN for text that is no number.
double numberOf(std::string_view text) {
  if (sameText(text, "Infinity")) return std::numeric_limits<double>::infinity();
  if (sameText(text, "-Infinity")) return -std::numeric_limits<double>::infinity();
  std::string copy(text);
  const char* start = copy.c_str();
  char* end = nullptr;
  double value = std::strtod(start, &end);
  bool whole = !copy.empty() && end == start + copy.size() && !sameText(text, "NaN");
  // strtod also reads "inf", "nan" and hexadecimal numbers, which the tool's texts never mean.
  bool plain = copy.find_first_not_of("0123456789+-.eE") == std::string::npos;
  return whole && plain ? value : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

uint16_t PlayerDebugger::legacyTypeCode(ScriptAtom value) {
  switch (coreplayer::atomKind(value)) {
    case coreplayer::kKindInteger:
    case coreplayer::kKindNumber:
      return 0;
    case coreplayer::kKindBoolean:
      return 1;
    case coreplayer::kKindString:
    case coreplayer::kKindName:
      return 2;
    case coreplayer::kKindObject:
      return 3;
    case coreplayer::kKindClip:
      return 4;
    case coreplayer::kKindNull:
      return 5;
    default:
      return 6;
  }
}

ScriptAtom PlayerDebugger::parseValue(std::string_view text, std::string_view typeName) {
  if (sameText(typeName, "string") && player_) {
    std::string copy(text);
    coreplayer::VexilString16 s =
        coreplayer::VexilString16::fromUtf8(*player_, copy.c_str(), player_->contentVersion());
    return coreplayer::stringAtom(player_->internString16(s.rep()));
  }
  if (sameText(typeName, "number") && player_) return coreplayer::numberAtom(player_->gc, numberOf(text));
  // Only the exact text "true" is true.
  if (sameText(typeName, "boolean")) return coreplayer::boolAtom(text == "true");
  if (sameText(typeName, "null")) return coreplayer::kNullValue;
  return coreplayer::kUndefinedValue;
}

std::string PlayerDebugger::legacyValueText(ScriptAtom value) {
  uint32_t kind = coreplayer::atomKind(value);
  if (kind == coreplayer::kKindObject)
    return std::to_string(agent_ ? agent_->objectId(coreplayer::atomObject(value)) : 0);
  if (kind == coreplayer::kKindClip) {
    coreplayer::ScriptObjectHandle* handle = coreplayer::atomHandle(value);
    return std::to_string(handle && agent_ ? agent_->objectId(handle->object()) : 0);
  }
  if (!player_ || !player_->legacyBridge()) return {};
  char* utf8 = player_->legacyBridge()->coerceToString16(value).duplicateUtf8();
  std::string text = utf8 ? utf8 : "";
  qzFree(utf8);
  return text;
}

void PlayerDebugger::reportVariable(uint64_t parentId, std::string_view name, ScriptAtom value,
                                    uint32_t flags) {
  if (!isConnected()) return;
  // Squelched, the tool still hears of "$version"; a member that does not enumerate only on request.
  if (squelch_ && name != "$version") return;
  if ((flags & 1) && !enumerateOverride_) return;
  value = coreplayer::plainAtom(value);
  uint16_t type = legacyTypeCode(value);
  bool raw = type == 0 || type == 1 || type == 3 || type == 4;
  {
    OutgoingMessage report(out_, raw ? Report::VariableRaw : Report::Variable);
    out_.appendU64(parentId);
    out_.appendString(name);
    out_.appendU16(type);
    out_.appendU32(flags);
    switch (raw ? type : 7) {
      case 0: {
        double d = coreplayer::atomDouble(value);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        out_.appendU32(static_cast<uint32_t>(bits));
        out_.appendU32(static_cast<uint32_t>(bits >> 32));
        break;
      }
      case 1:
        out_.appendU8(coreplayer::atomBool(value) ? 1 : 0);
        break;
      case 3:
      case 4:
        out_.appendU64(std::stoull(legacyValueText(value)));
        break;
      default:
        out_.appendString(legacyValueText(value));
        break;
    }
  }
  flush();
}

void PlayerDebugger::watchReply(MessageReader& in, bool wide, bool adding) {
  uint64_t object = wide ? in.readU64() : in.readU16();
  std::string name(in.readString());
  uint16_t kind = adding ? in.readU16() : 0;
  uint16_t tag = adding ? in.readU16() : 0;
  setLegacyWatch(object, name, kind, tag, !wide);
}

}  // namespace diag
