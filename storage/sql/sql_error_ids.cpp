// The ids follow the engine's order of result codes except for 10 (I/O error), whose id 3128 sits after
// 16's; 9 (interrupt) and 12 (not found) have none, and 102 is the runtime's own.
#include "storage/sql/sql_error_ids.h"

#include <string_view>

namespace coreplayer::storage {

int32_t sqlErrorIdForResult(int engineResult) {
  // Primary codes only: extended results (an I/O error's kind in the high byte) report as their primary.
  const int primary = engineResult == kSqlResultNotEncrypted ? engineResult : engineResult & 0xFF;
  switch (primary) {
    case 1:
      return 3115;
    case 2:
      return 3116;
    case 3:
      return 3117;
    case 4:
      return 3118;
    case 5:
      return 3119;
    case 6:
      return 3120;
    case 7:
      return 3121;
    case 8:
      return 3122;
    case 10:
      return 3128;
    case 11:
      return 3123;
    case 13:
      return 3124;
    case 14:
      return 3125;
    case 15:
      return 3126;
    case 16:
      return 3127;
    case 17:
      return 3129;
    case 18:
      return 3130;
    case 19:
      return 3131;
    case 20:
      return 3132;
    case 21:
      return 3133;
    case 22:
      return 3134;
    case 23:
      return 3135;
    case 24:
      return 3136;
    case 25:
      return 3137;
    case 26:
      return 3138;
    case kSqlResultNotEncrypted:
      return 3143;
    default:
      return -1;
  }
}

namespace {

// The engine's messages that have a detail id: a fixed text, or a prefix followed by one name.
struct EngineMessage {
  std::string_view text;
  bool takesName;
  int32_t detailId;
};

constexpr EngineMessage kEngineMessages[] = {
    {"no such table: ", true, 2013},
    {"no such view: ", true, 2058},
    {"unable to open database file", false, 2201},
    {"qualified table names are not allowed on INSERT, UPDATE, and DELETE statements within triggers", false,
     2512},
    {"the INDEXED BY clause is not allowed on UPDATE or DELETE statements within triggers", false, 2513},
    {"the NOT INDEXED clause is not allowed on UPDATE or DELETE statements within triggers", false, 2514},
};

}  // namespace

bool assignSqlEngineDetailId(SqlDetail* detail) {
  if (detail->detailId > 0) return false;
  const std::string_view message = detail->message;
  for (const EngineMessage& m : kEngineMessages) {
    if (!m.takesName) {
      if (message != m.text) continue;
      detail->detailId = m.detailId;
      return true;
    }
    if (message.size() <= m.text.size() || message.substr(0, m.text.size()) != m.text) continue;
    const std::string name(message.substr(m.text.size()));
    detail->detailId = m.detailId;
    detail->message = std::string(m.text) + "'" + name + "'";
    // A qualified name ("main.t") gives the database and the object as two arguments.
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
      detail->arguments.assign(1, name);
    } else {
      detail->arguments = {name.substr(0, dot), name.substr(dot + 1)};
    }
    return true;
  }
  return false;
}

}  // namespace coreplayer::storage
